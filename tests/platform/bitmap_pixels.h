#pragma once
// One 32-bit pixel of a bitmap, read or written as the pixel data holds it.

#include <cstdint>
#include <cstring>

#include "platform/bitmap.h"

namespace qv::test {

inline uint32_t Pixel32(const TBitmap& b, int32_t x, int32_t y) {
  uint32_t v;
  std::memcpy(&v, b.ScanLine(y) + 4 * x, 4);
  return v;
}

inline void Put32(TBitmap& b, int32_t x, int32_t y, uint32_t v) {
  std::memcpy(b.ScanLine(y) + 4 * x, &v, 4);
}

}  // namespace qv::test
