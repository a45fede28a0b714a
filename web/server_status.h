#pragma once
// The status texts of the server lifecycle, in one place.

#include <string>

#include "web/server_engine.h"

namespace qv {

constexpr const char* kStoppedStatus = "Server stopped";

// The port a started server names in its texts: the port text, or for "0" the port the
// system picked.
std::string ListeningPort(const TStartResult& AResult);

// "Listening on port 8080", "**** Port 8080 already used by another application ****",
// "**** ESocketException: ... ****".
std::string StartStatusText(const TStartResult& AResult);

// The message of a start refused for want of privileges.
std::string PermissionDeniedMessage(const std::string& APort);

}  // namespace qv
