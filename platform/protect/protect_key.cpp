#include "platform/protect/protect_key.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/protect/protect.h"

namespace qv {
namespace {

std::string ErrnoText(const std::string& AWhat, const std::string& AFileName) {
  return AWhat + " " + AFileName + ": " + std::strerror(errno);
}

// Makes the folders of the key file, readable by the user alone where this call makes them.
void MakeFolders(const std::string& AFileName) {
  std::filesystem::path dir = std::filesystem::path(AFileName).parent_path();
  std::filesystem::path sofar;
  for (const auto& part : dir) {
    sofar /= part;
    if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST)
      throw EProtectError(ErrnoText("Cannot make the folder", sofar.string()));
  }
}

// A key is only trusted when it is a regular file of ours with exactly 32 bytes: a key that
// somebody else placed could be known to them.
std::optional<TProtectKey> ReadKey(const std::string& AFileName) {
  int fd = open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw EProtectError(ErrnoText("Cannot open the key file", AFileName));
  }
  TProtectKey key{};
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_size == static_cast<off_t>(key.size()) &&
            read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  close(fd);
  if (!ok) throw EProtectError("The key file " + AFileName + " is not a key of this user");
  return key;
}

// Writes a new key under a temporary name and links it into place, so that two programs
// making the key at once agree on one and nobody reads a half-written file.
void CreateKey(const std::string& AFileName) {
  TProtectKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    throw EProtectError("No random bytes for the key");
  std::string temp = AFileName + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw EProtectError(ErrnoText("Cannot write the key file", AFileName));
  bool written = fchmod(fd, 0600) == 0 &&
                 write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                 fsync(fd) == 0;
  close(fd);
  int linked = written ? link(temp.c_str(), AFileName.c_str()) : -1;
  int linkErrno = errno;
  unlink(temp.c_str());
  if (!written || (linked != 0 && linkErrno != EEXIST)) {
    errno = written ? linkErrno : errno;
    throw EProtectError(ErrnoText("Cannot write the key file", AFileName));
  }
}

}  // namespace

std::optional<TProtectKey> LoadProtectKey(const std::string& AFileName, bool ACreate) {
  if (auto key = ReadKey(AFileName)) return key;
  if (!ACreate) return std::nullopt;
  MakeFolders(AFileName);
  CreateKey(AFileName);
  return ReadKey(AFileName);
}

}  // namespace qv
