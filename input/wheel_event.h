#pragma once
// Scrolling at a desktop point: the browser's wheel deltas, in units of which 120 make one
// click, as clicks of X buttons 4/5 (vertical) and 6/7 (horizontal).

#include <cstdint>

#include "platform/key_sink.h"
#include "platform/mouse_sink.h"

namespace qv {

// Clicks of one axis: which button and how many.
struct TWheelClicks {
  uint32_t Button = 0;
  uint32_t Clicks = 0;
};

// One click per whole 120 units (a remainder is the page's to keep), at most
// kMaxWheelClicks: a larger delta is no scroll a person made.
constexpr uint32_t kMaxWheelClicks = 100;
TWheelClicks VerticalClicks(int32_t ADy);
TWheelClicks HorizontalClicks(int32_t ADx);

// Moves the pointer to (AX, AY) as MouseEvent does (raising ERangeError before anything is
// sent for a point far outside), then sends the vertical clicks and the horizontal ones.
void WheelEvent(IMouseSink& AMouse, IKeySink& AKeys, int32_t AX, int32_t AY, int32_t ADx,
                int32_t ADy);

}  // namespace qv
