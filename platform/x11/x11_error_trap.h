#pragma once
// Catches the X errors of one call (a window that vanished meanwhile is an ordinary event on
// a shared desktop), so that none of them ends the program. Xlib's handler is global: the
// trap installs its own and puts the previous one back when it ends.

#include <X11/Xlib.h>

namespace qv {

class TX11ErrorTrap {
 public:
  explicit TX11ErrorTrap(Display* ADisplay);
  ~TX11ErrorTrap();
  TX11ErrorTrap(const TX11ErrorTrap&) = delete;
  TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;

  // Whether an error arrived since the trap was set (sends pending requests first).
  bool Failed();

 private:
  static int OnError(Display* ADisplay, XErrorEvent* AEvent);
  Display* FDisplay;
  int (*FPrevious)(Display*, XErrorEvent*);
  TX11ErrorTrap* FOuter;
  bool FFailed = false;
};

}  // namespace qv
