#include "capture/module_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace qv {

std::string GetModuleDir() {
  // Grow the buffer until the whole name fits: long program paths are served, not cut.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t len = readlink("/proc/self/exe", path.data(), path.size());
    if (len < 0) {
      throw EPlatformError(std::string("Cannot read /proc/self/exe: ") + std::strerror(errno));
    }
    if (static_cast<size_t>(len) < path.size()) {
      path.resize(static_cast<size_t>(len));
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace qv
