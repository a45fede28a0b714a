#pragma once
// What the capture engine needs from the desktop. Two implementations: the real X11
// desktop (platform/x11/) and a scripted in-memory desktop for tests (platform/scripted/).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/cursor_source.h"
#include "platform/damage_source.h"
#include "platform/rect.h"
#include "platform/region.h"

namespace qv {

// A top-level window of this desktop (an X window id).
using TWindowId = uint32_t;

// One top-level window as enumeration sees it.
struct TTopWindow {
  TWindowId Handle = 0;
  uint32_t Pid = 0;       // owning process, 0 when unknown
  bool Visible = false;   // mapped and viewable
  bool Iconic = false;    // minimised
  TRect Rect;             // whole window, frame included, in screen coordinates
  std::string ClassName;  // at most 254 characters; empty when unknown
};

struct TWindowState {
  bool Exists = false;
  bool Visible = false;
  bool Iconic = false;
};

class IDesktop {
 public:
  virtual ~IDesktop() = default;
  // Every top-level window, from the top of the stacking order downward.
  virtual std::vector<TTopWindow> EnumTopWindows() = 0;
  // The window's state as it is now.
  virtual TWindowState GetWindowState(TWindowId h) = 0;
  // The window the user works with; 0 when none.
  virtual TWindowId GetForegroundWindow() = 0;
  // The bounding rectangle of all monitors.
  virtual TRect GetVirtualScreen() = 0;
  // The window classes of this platform's drop shadows and dimming layers, never mirrored,
  // as "name;name;...". None on X11: the two such classes of the platform this program
  // comes from ("SysShadow", "DimmedWindowClass") never occur here, and a window without a
  // class name is a window like any other.
  virtual std::string_view IgnoredWindowClasses() const { return ""; }
  // Reads the pixels of window h, whose screen rectangle is screenRect, into dest (a pf32bit
  // bitmap of screenRect's size, origin at the window's top-left corner). Only pixels inside
  // clip (dest coordinates) are written, the fourth byte of each written pixel is 0, and
  // pixels outside the screen stay as they were. When it returns true, every pixel inside
  // clip that lies on the screen (GetVirtualScreen as last returned) has been written: the
  // capture does not whiten those beforehand. False when the window cannot be read.
  virtual bool CopyWindow(TWindowId h, const TRect& screenRect, TBitmap& dest,
                          const TRegion& clip) = 0;
  // Reports of drawing on this desktop; none when it cannot tell.
  virtual IDamageSource* DamageSource() { return nullptr; }
  // The pointer's shape; none when it cannot tell.
  virtual ICursorSource* CursorSource() { return nullptr; }
};

}  // namespace qv
