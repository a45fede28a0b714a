#include "platform/x11/x11_io_error.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <poll.h>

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

bool DisplayConnectionLost(Display* ADisplay) {
  xcb_connection_t* connection = XGetXCBConnection(ADisplay);
  if (xcb_connection_has_error(connection)) return true;
  // An idle connection notices a dead server only at its next read: ask the socket.
  pollfd p{xcb_get_file_descriptor(connection), 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace qv
