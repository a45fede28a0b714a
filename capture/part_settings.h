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

  bool operator==(const TPartSettings&) const = default;
};

}  // namespace qv
