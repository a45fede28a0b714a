#pragma once
// Texts of the program's own beyond the server's status lines.

#include <string>

namespace qv {

// One line saying that, with authentication None, anyone who reaches the port controls the
// desktop.
std::string NoAuthenticationWarning(const std::string& APort);

}  // namespace qv
