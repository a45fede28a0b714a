#include "web/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "web/ascii_text.h"
#include "web/percent_decode.h"
#include "web/server_settings.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

fs::path Normal(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // "/a/b/" normalises to "/a/b/" with an empty last element; drop it.
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

// AInner is ADir itself or lies below it, comparing element by element, exactly.
bool IsInside(const fs::path& AInner, const fs::path& ADir) {
  auto i = AInner.begin();
  for (auto d = ADir.begin(); d != ADir.end(); ++d, ++i) {
    if (d->empty()) continue;
    if (i == AInner.end() || *i != *d) return false;
  }
  return true;
}

// The path with every symbolic link resolved, as far as it exists.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? Normal(p) : Normal(r);
}

std::vector<fs::path> ResolvedAll(const std::vector<fs::path>& AFiles) {
  std::vector<fs::path> out;
  for (const fs::path& p : AFiles) {
    if (!p.empty()) out.push_back(Resolved(fs::absolute(p)));
  }
  return out;
}

}  // namespace

TStaticFiles::TStaticFiles(const fs::path& ADocumentDir, const std::vector<fs::path>& ANeverServed)
    : FDocumentDir(Normal(fs::absolute(ADocumentDir))), FNeverServed(ResolvedAll(ANeverServed)) {}

void TStaticFiles::SetNeverServedToo(const std::vector<fs::path>& AFiles) {
  FNeverServedToo = ResolvedAll(AFiles);
}

bool TStaticFiles::IsNeverServed(const fs::path& AReal) const {
  if (SameTextAscii(AReal.extension().string(), ".ini")) return true;
  struct stat file {};
  const bool statted = stat(AReal.c_str(), &file) == 0;
  for (const auto* list : {&FNeverServed, &FNeverServedToo}) {
    for (const fs::path& secret : *list) {
      if (secret == AReal) return true;
      struct stat st {};
      // Another name of the same file: a hard link, or a path through a bind mount.
      if (statted && stat(secret.c_str(), &st) == 0 && st.st_dev == file.st_dev &&
          st.st_ino == file.st_ino)
        return true;
    }
  }
  return false;
}

TStaticLookup TStaticFiles::Lookup(std::string_view APath) const {
  std::string decoded = PercentDecode(APath);
  // A NUL would end the name early in every system call; no file has one.
  if (decoded.find('\0') != std::string::npos) return {TStaticResult::NotFound, {}};
  fs::path doc = Normal(fs::path(FDocumentDir.native() + "/" + decoded));
  if (!IsInside(doc, FDocumentDir)) return {TStaticResult::Forbidden, {}};
  const fs::path realDir = Resolved(FDocumentDir);
  fs::path real = Resolved(doc);
  if (!IsInside(real, realDir)) return {TStaticResult::Forbidden, {}};
  std::error_code ec;
  if (fs::is_directory(real, ec)) {
    fs::path index = Resolved(real / kDefaultDoc);
    if (!IsInside(index, realDir)) return {TStaticResult::Forbidden, {}};
    if (!fs::is_regular_file(index, ec)) return {TStaticResult::NotFound, {}};
    real = index;
  }
  if (!fs::is_regular_file(real, ec)) return {TStaticResult::NotFound, {}};
  if (IsNeverServed(real)) return {TStaticResult::NotFound, {}};
  return {TStaticResult::Found, real};
}

TFileBytes ReadFileBytes(const fs::path& AFile) {
  TFileBytes out;
  int fd = open(AFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.Error = errno;
    return out;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.Error = errno;
      break;
    }
    if (n == 0) break;
    out.Bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool IsResourceShortage(int AError) {
  return AError == EMFILE || AError == ENFILE || AError == ENOMEM;
}

std::string ContentTypeOf(const fs::path& AFile) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".htm", "text/html"},
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "application/javascript"},
      {".mjs", "application/javascript"},
      {".json", "application/json"},
      {".txt", "text/plain"},
      {".xml", "text/xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  };
  std::string ext = AFile.extension().string();
  for (const auto& [e, type] : kTypes) {
    if (SameTextAscii(ext, e)) return type;
  }
  return "application/octet-stream";
}

}  // namespace qv
