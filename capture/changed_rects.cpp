#include "capture/changed_rects.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// The pixel size is a constant here so that comparing one pixel is a load and a compare,
// not a call: the edges of a changed row are found pixel by pixel.
template <size_t Bpp>
bool PixelDiffers(const uint8_t* AOldRow, const uint8_t* ANewRow, int32_t AX) {
  const size_t offset = static_cast<size_t>(AX) * Bpp;
  return std::memcmp(AOldRow + offset, ANewRow + offset, Bpp) != 0;
}

template <size_t Bpp>
TRectArray ChangedRects(const TBitmap& AOld, const TBitmap& ANew, const TRect& r) {
  TRectArray result;
  const size_t stride = AOld.Stride();
  const size_t rowOffset = static_cast<size_t>(r.Left) * Bpp;
  const size_t rowBytes = static_cast<size_t>(r.Width()) * Bpp;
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
    while (!PixelDiffers<Bpp>(o, n, xr)) --xr;
    block->Right = std::max(block->Right, xr);
    block->Left = std::min(block->Left, xr);
    for (int32_t x = r.Left; x < block->Left; ++x) {
      if (PixelDiffers<Bpp>(o, n, x)) {
        block->Left = x;
        break;
      }
    }
  }
  for (TRect& b : result) b = TRect{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1};
  return result;
}

}  // namespace

TRectArray GetChangedRects(const TBitmap& AOld, const TBitmap& ANew, const TRect& ARect) {
  if (AOld.Width() != ANew.Width() || AOld.Height() != ANew.Height() ||
      AOld.PixelFormat() != ANew.PixelFormat())
    return TRectArray{TRect{0, 0, AOld.Width(), AOld.Height()}};
  // The rectangle always lies inside both bitmaps; clipping keeps a careless caller from
  // reading outside them.
  const TRect r = IntersectRect(ARect, TRect{0, 0, AOld.Width(), AOld.Height()});
  if (r.IsEmpty()) return {};
  switch (BytesPerPixel(AOld.PixelFormat())) {
    case 4:
      return ChangedRects<4>(AOld, ANew, r);
    case 3:
      return ChangedRects<3>(AOld, ANew, r);
    case 2:
      return ChangedRects<2>(AOld, ANew, r);
    default:
      return ChangedRects<1>(AOld, ANew, r);
  }
}

}  // namespace qv
