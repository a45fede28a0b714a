#pragma once
// Pictures to encode in the benchmarks.

#include "platform/bitmap.h"

namespace qv::bench {

// A desktop as people have it: title bars, flat panels, lines of text, a photo-like
// gradient, icons. Or, when QV_BENCH_SCREENSHOT names a binary PPM file, that picture.
TBitmap DesktopPicture(int32_t AWidth, int32_t AHeight);
// A few words of anti-aliased dark text on white.
TBitmap TextPicture(int32_t AWidth, int32_t AHeight);

}  // namespace qv::bench
