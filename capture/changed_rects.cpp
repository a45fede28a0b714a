#include "capture/changed_rects.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

bool PixelDiffers(const uint8_t* AOldRow, const uint8_t* ANewRow, int32_t AX, size_t ABpp) {
  const size_t offset = static_cast<size_t>(AX) * ABpp;
  return std::memcmp(AOldRow + offset, ANewRow + offset, ABpp) != 0;
}

}  // namespace

TRectArray GetChangedRects(const TBitmap& AOld, const TBitmap& ANew, const TRect& ARect) {
  TRectArray result;
  if (AOld.Width() != ANew.Width() || AOld.Height() != ANew.Height() ||
      AOld.PixelFormat() != ANew.PixelFormat()) {
    result.push_back(TRect{0, 0, AOld.Width(), AOld.Height()});
    return result;
  }
  // The rectangle always lies inside both bitmaps; clipping keeps a careless caller from
  // reading outside them.
  const TRect r = IntersectRect(ARect, TRect{0, 0, AOld.Width(), AOld.Height()});
  if (r.IsEmpty()) return result;

  const size_t bpp = static_cast<size_t>(BytesPerPixel(AOld.PixelFormat()));
  const size_t stride = AOld.Stride();
  const size_t rowOffset = static_cast<size_t>(r.Left) * bpp;
  const size_t rowBytes = static_cast<size_t>(r.Width()) * bpp;
  const uint8_t* oldBits = AOld.Bits();
  const uint8_t* newBits = ANew.Bits();
  TRect* block = nullptr;  // the open block: inclusive edges while it grows

  for (int32_t y = r.Bottom - 1; y >= r.Top; --y) {
    const uint8_t* o = oldBits + static_cast<size_t>(y) * stride;
    const uint8_t* n = newBits + static_cast<size_t>(y) * stride;
    if (std::memcmp(o + rowOffset, n + rowOffset, rowBytes) == 0) {
      block = nullptr;
      continue;
    }
    if (block == nullptr) {
      result.push_back(TRect{r.Right + 1, r.Bottom + 1, r.Left, r.Top});
      block = &result.back();
    }
    if (block->Bottom < y) block->Bottom = y;
    block->Top = y;
    int32_t xr = r.Right - 1;
    while (!PixelDiffers(o, n, xr, bpp)) --xr;
    block->Right = std::max(block->Right, xr);
    block->Left = std::min(block->Left, xr);
    for (int32_t x = r.Left; x < block->Left; ++x) {
      if (PixelDiffers(o, n, x, bpp)) {
        block->Left = x;
        break;
      }
    }
  }
  for (TRect& b : result) b = TRect{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1};
  return result;
}

}  // namespace qv
