#pragma once
// The bitmaps of the capture engine. Rows are stored top row first (the layout X images
// arrive in, so a screen read can land directly in a capture bitmap); ScanLine(y) gives row y.
// A new bitmap is white; pf32bit pixels are B, G, R and a fourth byte that is always 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rect.h"

namespace qv {

enum class TPixelFormat { pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

int BytesPerPixel(TPixelFormat pf);

struct TPaletteEntry {
  uint8_t Red, Green, Blue;
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int32_t width, int32_t height, TPixelFormat pf = TPixelFormat::pf32bit);
  // A bitmap whose pixels are undefined until written: for a caller that writes every pixel
  // itself and would otherwise pay for a white fill it overwrites at once.
  static TBitmap Unfilled(int32_t width, int32_t height, TPixelFormat pf = TPixelFormat::pf32bit);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TPixelFormat PixelFormat() const { return pf_; }
  // Bytes from one row to the next.
  size_t Stride() const { return stride_; }
  uint8_t* ScanLine(int32_t y) { return data_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* ScanLine(int32_t y) const {
    return data_.data() + static_cast<size_t>(y) * stride_;
  }
  uint8_t* Bits() { return data_.data(); }
  const uint8_t* Bits() const { return data_.data(); }

  // New size; the common top-left pixels are kept and every new pixel is white.
  void SetSize(int32_t width, int32_t height);
  // Makes the pixels of r (clipped to the bitmap) white.
  void FillWhite(const TRect& r);
  // Copies src's pixels of srcRect to (dx, dy), clipped to both bitmaps. When the pixel
  // formats differ each colour is converted (into pf8bit: the nearest palette entry).
  void CopyRect(const TBitmap& src, const TRect& srcRect, int32_t dx, int32_t dy);

  // pf8bit only: the palette its indices point into.
  const std::array<TPaletteEntry, 256>& Palette() const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  TPixelFormat pf_ = TPixelFormat::pf32bit;
  size_t stride_ = 0;
  void Allocate(int32_t width, int32_t height);
  // Left uninitialised by the allocator: every constructor fills the pixels itself once.
  template <class T>
  struct TNoInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TNoInitAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
  };
  std::vector<uint8_t, TNoInitAllocator<uint8_t>> data_;
};

// The 256-colour halftone palette of pf8bit bitmaps: a 6x6x6 colour cube plus grays.
const std::array<TPaletteEntry, 256>& HalftonePalette();
// The halftone index nearest to a colour.
uint8_t HalftoneIndex(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace qv
