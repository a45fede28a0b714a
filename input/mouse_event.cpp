#include "input/mouse_event.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/errors.h"

namespace qv {

namespace {

// Rounds to the nearest integer, halves to the even neighbour, whatever the FPU's mode.
double RoundHalfEven(double AValue) {
  const double floor = std::floor(AValue);
  const double fraction = AValue - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
}

uint32_t ButtonFlag(int32_t AButton, const std::string& AAction) {
  const bool down = AAction == "down";
  if (!down && AAction != "up") return 0;
  switch (AButton) {
    case 1:
      return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    case 2:
      return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    case 3:
      return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    default:
      return 0;
  }
}

}  // namespace

int32_t ScaleToNormalised(int32_t AValue, int32_t ASize) {
  const double scaled = RoundHalfEven(static_cast<double>(AValue) / ASize * 65535.0);
  // Also refuses the NaN and infinities of an empty screen.
  if (!(scaled >= std::numeric_limits<int32_t>::min() &&
        scaled <= std::numeric_limits<int32_t>::max()))
    throw ERangeError();
  return static_cast<int32_t>(scaled);
}

void MouseEvent(IMouseSink& ASink, int32_t AX, int32_t AY, int32_t AButton,
                const std::string& AAction) {
  int32_t width = 0, height = 0;
  ASink.VirtualScreenSize(width, height);
  const int32_t x = std::clamp(ScaleToNormalised(AX, width), 0, 65535);
  const int32_t y = std::clamp(ScaleToNormalised(AY, height), 0, 65535);
  const uint32_t flags = ButtonFlag(AButton, AAction) | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  ASink.MouseEvent(flags, x, y);
}

}  // namespace qv
