#pragma once
// The JPEG encoder's starting picture: a 24-bit copy, or an 8-bit copy in halftone colours.

#include <cstdint>

namespace qv {

enum TJPEGPixelFormat : uint8_t { jf24Bit = 0, jf8Bit = 1 };

}  // namespace qv
