#include "platform/x11/x11_mouse_sink.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/errors.h"
#include "platform/x11/x11_display_error.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_io_error.h"

namespace qv {

int32_t NormalisedToPixel(int32_t ANormalised, int32_t ASize) {
  if (ASize <= 0) return 0;
  const double exact = static_cast<double>(ANormalised) * ASize / 65535.0;
  return std::clamp(static_cast<int32_t>(std::lround(exact)), 0, ASize - 1);
}

TX11MouseSink::TX11MouseSink(const char* ADisplayName) {
  FDisplay = XOpenDisplay(ADisplayName);
  if (!FDisplay) throw EPlatformError(CannotOpenDisplayMessage(ADisplayName));
  SurviveLostConnection(FDisplay);
  int event, error, major, minor;
  if (!XTestQueryExtension(FDisplay, &event, &error, &major, &minor)) {
    XCloseDisplay(FDisplay);
    throw EPlatformError("The X server has no XTest extension");
  }
}

TX11MouseSink::~TX11MouseSink() {
  if (!DisplayConnectionLost(FDisplay)) XCloseDisplay(FDisplay);
}

void TX11MouseSink::VirtualScreenSize(int32_t& width, int32_t& height) {
  TX11ErrorTrap trap(FDisplay);
  // Asked of the server each time, so a change of resolution counts at once.
  Window root;
  int x, y;
  unsigned int w = 0, h = 0, border, depth;
  XGetGeometry(FDisplay, DefaultRootWindow(FDisplay), &root, &x, &y, &w, &h, &border, &depth);
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
}

void TX11MouseSink::MouseEvent(uint32_t flags, int32_t dx, int32_t dy) {
  const int screen = DefaultScreen(FDisplay);
  if (flags & MOUSEEVENTF_MOVE) {
    if (flags & MOUSEEVENTF_ABSOLUTE) {
      // The point lies on the whole screen, which the pages show, however many monitors
      // divide it.
      int32_t width = 0, height = 0;
      VirtualScreenSize(width, height);
      TX11ErrorTrap trap(FDisplay);
      XTestFakeMotionEvent(FDisplay, screen, NormalisedToPixel(dx, width),
                           NormalisedToPixel(dy, height), CurrentTime);
    } else {
      TX11ErrorTrap trap(FDisplay);
      XTestFakeRelativeMotionEvent(FDisplay, dx, dy, CurrentTime);
    }
  }
  // The order in which the system applies the button flags of one event.
  static const struct {
    uint32_t Flag;
    unsigned int Button;
    bool Press;
  } buttons[] = {{MOUSEEVENTF_LEFTDOWN, 1, true},   {MOUSEEVENTF_LEFTUP, 1, false},
                 {MOUSEEVENTF_RIGHTDOWN, 3, true},  {MOUSEEVENTF_RIGHTUP, 3, false},
                 {MOUSEEVENTF_MIDDLEDOWN, 2, true}, {MOUSEEVENTF_MIDDLEUP, 2, false}};
  TX11ErrorTrap trap(FDisplay);
  for (const auto& b : buttons)
    if (flags & b.Flag) XTestFakeButtonEvent(FDisplay, b.Button, b.Press, CurrentTime);
  // Delivered before returning: the next request may look at the result.
  XSync(FDisplay, False);
}

}  // namespace qv
