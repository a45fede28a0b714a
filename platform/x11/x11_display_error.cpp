#include "platform/x11/x11_display_error.h"

#include <X11/Xlib.h>

namespace qv {

std::string CannotOpenDisplayMessage(const char* ADisplayName) {
  const char* name = XDisplayName(ADisplayName);
  if (!name || !*name)
    return "Cannot open display: DISPLAY is not set (it names the X server to share, e.g. :0)";
  return std::string("Cannot open display ") + name;
}

}  // namespace qv
