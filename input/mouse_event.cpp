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

TMouseButton ButtonOf(int32_t AButton) {
  switch (AButton) {
    case 1:
      return TMouseButton::Left;
    case 2:
      return TMouseButton::Middle;
    case 3:
      return TMouseButton::Right;
    default:
      return TMouseButton::NoButton;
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

TNormalisedPoint NormalisePoint(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) {
  return {std::clamp(ScaleToNormalised(AX, AWidth), 0, 65535),
          std::clamp(ScaleToNormalised(AY, AHeight), 0, 65535)};
}

int32_t NormalisedToPixel(int32_t ANormalised, int32_t ASize) {
  if (ASize <= 0) return 0;
  const double exact = static_cast<double>(ANormalised) * ASize / 65535.0;
  return std::clamp(static_cast<int32_t>(std::lround(exact)), 0, ASize - 1);
}

void MouseEvent(IMouseSink& ASink, int32_t AX, int32_t AY, int32_t AButton,
                const std::string& AAction) {
  const TPointerGeometry g = ASink.PointerGeometry();
  const TNormalisedPoint n = NormalisePoint(AX, AY, g.ScreenWidth, g.ScreenHeight);
  const bool down = AAction == "down";
  const TMouseButton button = down || AAction == "up" ? ButtonOf(AButton) : TMouseButton::NoButton;
  ASink.MouseEvent(NormalisedToPixel(n.X, g.ScreenWidth), NormalisedToPixel(n.Y, g.ScreenHeight),
                   button, button != TMouseButton::NoButton && down);
}

}  // namespace qv
