#pragma once
// What to tell the user when the X server cannot be reached.

#include <string>

namespace qv {

// The message for a failed XOpenDisplay(ADisplayName): that DISPLAY is not set, when no name
// was given and the environment names none, or else which display could not be opened.
std::string CannotOpenDisplayMessage(const char* ADisplayName);

}  // namespace qv
