#include "platform/x11/x11_mouse_sink.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include "platform/errors.h"
#include "platform/x11/x11_error_trap.h"

namespace qv {

namespace {

unsigned int XButtonOf(TMouseButton AButton) {
  switch (AButton) {
    case TMouseButton::Left:
      return 1;
    case TMouseButton::Middle:
      return 2;
    case TMouseButton::Right:
      return 3;
    case TMouseButton::NoButton:
      break;
  }
  return 0;
}

}  // namespace

TX11MouseSink::TX11MouseSink(const char* ADisplayName) : FDisplay(OpenX11Display(ADisplayName)) {
  Display* d = FDisplay.get();
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor))
    throw EPlatformError("The X server has no XTest extension");
  FHasRandr = XRRQueryExtension(d, &FRandrEventBase, &error) &&
              XRRQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 3));
  const Window root = DefaultRootWindow(d);
  // The reports that make the kept screen size stale.
  XSelectInput(d, root, StructureNotifyMask);
  if (FHasRandr)
    XRRSelectInput(d, root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  XFlush(d);
}

bool TX11MouseSink::ScreenChanged() {
  Display* d = FDisplay.get();
  bool changed = false;
  while (XEventsQueued(d, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ConfigureNotify) changed = true;
    if (FHasRandr && (e.type == FRandrEventBase + RRScreenChangeNotify ||
                      e.type == FRandrEventBase + RRNotify)) {
      XRRUpdateConfiguration(&e);
      changed = true;
    }
  }
  return changed;
}

TPointerGeometry TX11MouseSink::AskGeometry() {
  Display* d = FDisplay.get();
  TX11ErrorTrap trap(d);
  TPointerGeometry g;
  const Window root = DefaultRootWindow(d);
  Window rootReturn;
  int x, y;
  unsigned int w = 0, h = 0, border, depth;
  XGetGeometry(d, root, &rootReturn, &x, &y, &w, &h, &border, &depth);
  g.ScreenWidth = static_cast<int32_t>(w);
  g.ScreenHeight = static_cast<int32_t>(h);
  return g;
}

TPointerGeometry TX11MouseSink::PointerGeometry() {
  // Reports are read first: a change reported before this call counts for it.
  if (ScreenChanged() || !FGeometryKnown) {
    FGeometry = AskGeometry();
    FGeometryKnown = true;
  }
  return FGeometry;
}

void TX11MouseSink::MouseEvent(int32_t AX, int32_t AY, TMouseButton AButton, bool APress) {
  Display* d = FDisplay.get();
  TX11ErrorTrap trap(d);
  XTestFakeMotionEvent(d, DefaultScreen(d), AX, AY, CurrentTime);
  if (const unsigned int button = XButtonOf(AButton))
    XTestFakeButtonEvent(d, button, APress, CurrentTime);
  // Delivered before returning: the next request may look at the result.
  XSync(d, False);
}

}  // namespace qv
