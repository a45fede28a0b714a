#include "capture/debug_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"

namespace qv {
namespace {

void WriteAll(int AFd, std::string_view ABytes, const std::string& AName) {
  size_t done = 0;
  int error = 0;
  while (done < ABytes.size()) {
    ssize_t n = write(AFd, ABytes.data() + done, ABytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // An existing dump may have been made with a wider mode.
  if (!error && fchmod(AFd, 0600) != 0) error = errno;
  if (close(AFd) != 0 && !error) error = errno;
  if (error) throw EPlatformError("Cannot write " + AName + ": " + std::strerror(error));
}

int OpenForDump(int ADirFd, const char* AName, const std::string& AShownName) {
  int fd =
      openat(ADirFd, AName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) throw EPlatformError("Cannot write " + AShownName + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

TDebugDir::~TDebugDir() {
  if (FFd >= 0) close(FFd);
}

TDebugDir::TDebugDir(TDebugDir&& AOther) noexcept
    : FFd(AOther.FFd), FPath(std::move(AOther.FPath)) {
  AOther.FFd = -1;
}

std::optional<TDebugDir> OpenDebugFolder(const std::string& AProgramDir, std::string* AWhyNot) {
  const std::string path = AProgramDir + "Debug";
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return TDebugDir(fd, path + "/");
  if (AWhyNot) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      AWhyNot->clear();
    } else if (S_ISLNK(st.st_mode)) {
      *AWhyNot = path + " is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
      *AWhyNot = path + " is not a folder";
    } else {
      *AWhyNot = path + " cannot be opened: " + std::strerror(errno);
    }
  }
  return std::nullopt;
}

std::optional<std::string> DebugFolder(const std::string& AProgramDir) {
  std::optional<TDebugDir> dir = OpenDebugFolder(AProgramDir);
  if (!dir) return std::nullopt;
  return dir->Path();
}

void EmptyDebugFolder(const std::string& AProgramDir) {
  std::string whyNot;
  std::optional<TDebugDir> dir = OpenDebugFolder(AProgramDir, &whyNot);
  if (!dir) {
    if (!whyNot.empty()) {
      std::fprintf(stderr, "%s: it is left alone and no frame documents are written there\n",
                   whyNot.c_str());
    }
    return;
  }
  // The listing gets a descriptor of its own; the deletions go through dir->Fd().
  int listFd = dup(dir->Fd());
  if (listFd < 0) return;
  DIR* listing = fdopendir(listFd);
  if (!listing) {
    close(listFd);
    return;
  }
  while (dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(dir->Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) continue;
    // A link to a folder counts as a folder. Removing any other link removes the link only.
    struct stat target {};
    if (S_ISLNK(st.st_mode) && fstatat(dir->Fd(), name, &target, 0) == 0 && S_ISDIR(target.st_mode))
      continue;
    // Never AT_REMOVEDIR: a folder swapped in meanwhile makes this fail, and stays.
    unlinkat(dir->Fd(), name, 0);
  }
  closedir(listing);
}

std::string JsonDumpFileName(const std::string& ADebugDir, int AJsonIdx) {
  char name[32];
  std::snprintf(name, sizeof name, "%.3d_json.js", AJsonIdx);
  return ADebugDir + name;
}

void WriteDebugFile(const TDebugDir& ADir, const std::string& AName, std::string_view ABytes) {
  const std::string shown = ADir.Path() + AName;
  WriteAll(OpenForDump(ADir.Fd(), AName.c_str(), shown), ABytes, shown);
}

void WriteDebugFile(const std::string& AFileName, std::string_view ABytes) {
  WriteAll(OpenForDump(AT_FDCWD, AFileName.c_str(), AFileName), ABytes, AFileName);
}

}  // namespace qv
