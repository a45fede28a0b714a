#pragma once
// The small bitmap helpers of the encoders: a new white bitmap, and a copy of a rectangle.

#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

TBitmap CreateBitmap(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat);
// ASource's pixels of ARect, in APixelFormat (into pf8bit: the nearest halftone colour).
TBitmap CopyBitmapRect(const TBitmap& ASource, const TRect& ARect, TPixelFormat APixelFormat);

}  // namespace qv
