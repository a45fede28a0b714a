#pragma once
// Rectangles with exclusive right and bottom edges, as window and region code uses them.

#include <cstdint>
#include <vector>

#include "platform/errors.h"

namespace qv {

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  // Width and height raise EIntOverflow rather than wrap: a wrapped size would size a buffer.
  int32_t Width() const { return CheckedSub(Right, Left); }
  int32_t Height() const { return CheckedSub(Bottom, Top); }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;

  static int32_t CheckedSub(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
    return r;
  }
};

// Intersection; an empty result is (0, 0, 0, 0).
inline TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
          a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
  if (r.IsEmpty()) return TRect{};
  return r;
}

using TRectArray = std::vector<TRect>;

}  // namespace qv
