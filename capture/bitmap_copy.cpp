#include "capture/bitmap_copy.h"

namespace qv {

TBitmap CreateBitmap(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat) {
  return TBitmap(AWidth, AHeight, APixelFormat);
}

TBitmap CopyBitmapRect(const TBitmap& ASource, const TRect& ARect, TPixelFormat APixelFormat) {
  TBitmap result = CreateBitmap(ARect.Width(), ARect.Height(), APixelFormat);
  result.CopyRect(ASource, ARect, 0, 0);
  return result;
}

}  // namespace qv
