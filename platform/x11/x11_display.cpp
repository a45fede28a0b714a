#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>

#include <string>

#include "platform/errors.h"
#include "platform/x11/x11_display_error.h"
#include "platform/x11/x11_io_error.h"

namespace qv {

void TX11DisplayClose::operator()(Display* ADisplay) const {
  if (!DisplayConnectionLost(ADisplay)) XCloseDisplay(ADisplay);
}

TX11Display OpenX11Display(const char* ADisplayName) {
  TX11Display display(XOpenDisplay(ADisplayName));
  if (!display) throw EPlatformError(CannotOpenDisplayMessage(ADisplayName));
  SurviveLostConnection(display.get());
  return display;
}

}  // namespace qv
