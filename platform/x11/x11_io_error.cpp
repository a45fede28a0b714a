#include "platform/x11/x11_io_error.h"

#include <X11/Xlib.h>

namespace qv {
namespace {

int QuietIoError(Display*) {
  return 0;
}

void NoExit(Display*, void*) {}

}  // namespace

void SurviveLostConnection(Display* ADisplay) {
  XSetIOErrorHandler(&QuietIoError);
  XSetIOErrorExitHandler(ADisplay, &NoExit, nullptr);
}

}  // namespace qv
