#pragma once
// The folder of the running program: document folder of the HTTP server, home of the
// settings file and parent of the Debug folder.

#include <string>

namespace qv {

// The directory of /proc/self/exe, ending in "/". Raises EPlatformError when the link
// cannot be read.
std::string GetModuleDir();

}  // namespace qv
