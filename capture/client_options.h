#pragma once
// The six choices a browser makes with a "/" request, as one value. Every viewer shares
// them; the part settings of a pass follow from them.

#include <cstdint>

#include "capture/jpeg_pixel_format.h"
#include "capture/part_settings.h"

namespace qv {

struct TClientOptions {
  bool UseJpeg = true;
  bool EmbeddedImage = false;
  bool UseCanvas = false;
  int32_t JpgQuality = 80;
  TJPEGPixelFormat JpgPixelFormat = jf24Bit;
  bool JpgGrayscale = false;

  TPartSettings PartSettings() const { return {UseJpeg, JpgQuality, JpgPixelFormat, JpgGrayscale}; }
  bool operator==(const TClientOptions&) const = default;
};

}  // namespace qv
