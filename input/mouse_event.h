#pragma once
// One browser mouse action as one synthetic mouse event.

#include <cstdint>
#include <string>

#include "platform/mouse_sink.h"

namespace qv {

// Sends one absolute move to desktop pixel (AX, AY), scaled to 0..65535 against the virtual
// screen read now, with a press or release of AButton (1 left, 2 middle, 3 right) when
// AAction is exactly "down" or "up". Raises ERangeError, sending nothing, when a scaled
// coordinate leaves the signed 32-bit range.
void MouseEvent(IMouseSink& ASink, int32_t AX, int32_t AY, int32_t AButton,
                const std::string& AAction);

// AValue / ASize * 65535 rounded half to even, before clamping; ERangeError outside int32.
int32_t ScaleToNormalised(int32_t AValue, int32_t ASize);

}  // namespace qv
