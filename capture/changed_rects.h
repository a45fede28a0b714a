#pragma once
// Change detection between a window's reference image and its fresh capture.

#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

// The blocks of rows inside ARect in which AOld and ANew differ, each as the bounding box of
// its differing pixels grown by one pixel to the left and at the top (so a result may reach
// -1). Lowest block first. Bitmaps that differ in size or pixel format give the whole of
// AOld as one rectangle.
TRectArray GetChangedRects(const TBitmap& AOld, const TBitmap& ANew, const TRect& ARect);

}  // namespace qv
