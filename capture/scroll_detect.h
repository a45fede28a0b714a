#pragma once
// Scroll detection: a changed band whose rows are, for the most part, the rows of the
// reference shifted up or down. Found once per band by hashing each row (within the band's
// columns) once, voting for the shift of every changed row whose reference row is unique,
// and checking the pixels of the winning run.

#include <cstdint>
#include <optional>

#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

// The pixels of Source (reference coordinates) are those of the new picture at Source moved
// down by Dy (up when negative): new[x, y + Dy] == old[x, y] over all of Source.
struct TScrollMove {
  TRect Source;
  int32_t Dy = 0;

  TRect Destination() const {
    return TRect{Source.Left, Source.Top + Dy, Source.Right, Source.Bottom + Dy};
  }
  bool operator==(const TScrollMove&) const = default;
};

// Fewer rows moved than this are sent as pixels: a copy of a sliver saves nothing.
constexpr int32_t kMinMoveRows = 4;

// The dominant vertical shift of ABand (the changed rows; clipped to AWithin) between AOld
// and ANew (same size and pixel format): the longest run of rows of ABand that equal, in
// ABand's columns, the rows of AOld Dy above them, with source and destination inside
// AWithin and the source no farther from ABand than its height. Nothing when no shift
// explains at least kMinMoveRows rows of which two or more changed, or the bitmaps differ in
// size or format.
std::optional<TScrollMove> FindScroll(const TBitmap& AOld, const TBitmap& ANew,
                                      const TRect& AWithin, const TRect& ABand);

}  // namespace qv
