#include "input/wheel_event.h"

#include <algorithm>
#include <cstdlib>

#include "input/mouse_event.h"

namespace qv {

namespace {

constexpr int64_t kUnitsPerClick = 120;

TWheelClicks Clicks(int32_t ADelta, uint32_t ANegativeButton, uint32_t APositiveButton) {
  const int64_t clicks = std::llabs(static_cast<int64_t>(ADelta)) / kUnitsPerClick;
  if (clicks == 0) return {};
  return {ADelta < 0 ? ANegativeButton : APositiveButton,
          static_cast<uint32_t>(std::min<int64_t>(clicks, kMaxWheelClicks))};
}

}  // namespace

// A positive delta scrolls down or right, as the browser counts it.
TWheelClicks VerticalClicks(int32_t ADy) {
  return Clicks(ADy, 4, 5);
}

TWheelClicks HorizontalClicks(int32_t ADx) {
  return Clicks(ADx, 6, 7);
}

void WheelEvent(IMouseSink& AMouse, IKeySink& AKeys, int32_t AX, int32_t AY, int32_t ADx,
                int32_t ADy) {
  const TWheelClicks vertical = VerticalClicks(ADy);
  const TWheelClicks horizontal = HorizontalClicks(ADx);
  MouseEvent(AMouse, AX, AY, 0, "move");
  if (vertical.Clicks) AKeys.WheelClicks(vertical.Button, vertical.Clicks);
  if (horizontal.Clicks) AKeys.WheelClicks(horizontal.Button, horizontal.Clicks);
}

}  // namespace qv
