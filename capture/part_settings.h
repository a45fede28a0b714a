#pragma once
// The client's choices that an image part's encoding depends on.

#include <cstdint>

#include "capture/jpeg_pixel_format.h"

namespace qv {

struct TPartSettings {
  bool UseJpeg = true;
  int32_t JpgQuality = 80;  // already checked to lie in 1..100 when UseJpeg
  TJPEGPixelFormat JpgPixelFormat = jf24Bit;
  bool JpgGrayscale = false;
  // The PNG's deflate level (0..9, checked by the encoder): the long-poll's
  // parts take 9, the viewer stream's 6, which halves the time for text at a few per cent
  // more bytes (bench/stream-enc).
  int32_t PngLevel = 9;

  bool operator==(const TPartSettings&) const = default;
};

}  // namespace qv
