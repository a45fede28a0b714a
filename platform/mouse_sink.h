#pragma once
// Delivery of synthetic mouse events at desktop pixels. The scaling that brings a browser's
// pixel onto the screen is input/'s (mouse_event.h); a sink only tells the
// geometry it works on and puts the pointer where it is told.

#include <cstdint>

#include "platform/rect.h"

namespace qv {

// NoButton, not None: X headers define None as a macro.
enum class TMouseButton : uint8_t { NoButton, Left, Middle, Right };

struct TPointerGeometry {
  // The virtual screen, in pixels: the pages show all of it, however many monitors divide
  // it, so a point lands on all of it too.
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  bool operator==(const TPointerGeometry&) const = default;
};

class IMouseSink {
 public:
  virtual ~IMouseSink() = default;
  // The geometry as it is now (a sink may keep it and renew it when the screen changes).
  virtual TPointerGeometry PointerGeometry() = 0;
  // Moves the pointer to desktop pixel (AX, AY), then presses (APress) or releases AButton
  // unless it is NoButton; delivered before the call returns.
  virtual void MouseEvent(int32_t AX, int32_t AY, TMouseButton AButton, bool APress) = 0;
};

}  // namespace qv
