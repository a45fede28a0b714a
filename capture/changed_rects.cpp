#include "capture/changed_rects.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv {

namespace {

constexpr size_t kNone = ~size_t{0};

// Equal blocks are skipped kBlock bytes at a time (a compare of a constant size is a few
// vector instructions), then words of eight bytes locate the byte.
constexpr size_t kBlock = 32;

// The first byte in [ABegin, AEnd) where the rows differ (kNone where they do not): the
// edges of a changed row often lie hundreds of pixels in, behind text that is the same on
// both rows (a terminal's lines end alike).
size_t FirstDifference(const uint8_t* AOld, const uint8_t* ANew, size_t ABegin, size_t AEnd) {
  size_t i = ABegin;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + kBlock <= AEnd && std::memcmp(AOld + i, ANew + i, kBlock) == 0) i += kBlock;
    for (; i + 8 <= AEnd; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, AOld + i, 8);
      std::memcpy(&b, ANew + i, 8);
      if (const uint64_t x = a ^ b) return i + static_cast<size_t>(std::countr_zero(x)) / 8;
    }
  }
  for (; i < AEnd; ++i)
    if (AOld[i] != ANew[i]) return i;
  return kNone;
}

// The last byte in [ABegin, AEnd) where the rows differ (kNone where they do not).
size_t LastDifference(const uint8_t* AOld, const uint8_t* ANew, size_t ABegin, size_t AEnd) {
  size_t i = AEnd;
  if constexpr (std::endian::native == std::endian::little) {
    while (i >= ABegin + kBlock && std::memcmp(AOld + i - kBlock, ANew + i - kBlock, kBlock) == 0)
      i -= kBlock;
    for (; i >= ABegin + 8; i -= 8) {
      uint64_t a, b;
      std::memcpy(&a, AOld + i - 8, 8);
      std::memcpy(&b, ANew + i - 8, 8);
      if (const uint64_t x = a ^ b) return i - 1 - static_cast<size_t>(std::countl_zero(x)) / 8;
    }
  }
  for (; i > ABegin; --i)
    if (AOld[i - 1] != ANew[i - 1]) return i - 1;
  return kNone;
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
    // The row differs, so both searches find a byte; a pixel differs where any of its bytes
    // does. Left of the block's edge is all that can widen it.
    const int32_t xr =
        static_cast<int32_t>(LastDifference(o, n, rowOffset, rowOffset + rowBytes) / Bpp);
    block->Right = std::max(block->Right, xr);
    block->Left = std::min(block->Left, xr);
    const size_t left = FirstDifference(o, n, rowOffset, static_cast<size_t>(block->Left) * Bpp);
    if (left != kNone) block->Left = static_cast<int32_t>(left / Bpp);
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
