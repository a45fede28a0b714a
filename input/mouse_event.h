#pragma once
// One browser mouse action as one synthetic mouse event. The pointer mapping works as the
// system this program's protocol was made for does: the browser's pixel is scaled to
// 0..65535 against the virtual screen, and that normalised point is brought onto the
// pointer's monitor.

#include <cstdint>
#include <string>

#include "platform/mouse_sink.h"

namespace qv {

// Moves the pointer to the place of desktop pixel (AX, AY), with a press or release of
// AButton (1 left, 2 middle, 3 right) when AAction is exactly "down" or "up". The geometry
// is read from the sink at every call. Raises ERangeError, sending nothing, when a scaled
// coordinate leaves the signed 32-bit range.
void MouseEvent(IMouseSink& ASink, int32_t AX, int32_t AY, int32_t AButton,
                const std::string& AAction);

// AValue / ASize * 65535 rounded half to even, before clamping; ERangeError outside int32.
int32_t ScaleToNormalised(int32_t AValue, int32_t ASize);

struct TNormalisedPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TNormalisedPoint&) const = default;
};
// The normalised point of pixel (AX, AY) of a virtual screen AWidth x AHeight: scaled, then
// clamped to 0..65535.
TNormalisedPoint NormalisePoint(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight);

// Pixel n of a monitor ASize pixels wide for the normalised coordinate ANormalised: the
// mapping that brings every pixel scaled by ScaleToNormalised back to itself.
int32_t NormalisedToPixel(int32_t ANormalised, int32_t ASize);

}  // namespace qv
