#pragma once
// One window as a capture pass enumerated it; lives only during one reconciliation.

#include <cstdint>

#include "platform/desktop.h"
#include "platform/rect.h"

namespace qv {

struct TWin {
  TWin(TWindowId AWnd, const TRect& ARect, uint32_t APid) : Wnd(AWnd), Rect(ARect), Pid(APid) {}

  TWindowId Wnd;
  TRect Rect;  // whole window in screen coordinates
  uint32_t Pid;
};

}  // namespace qv
