#pragma once
// What tells one image part's encoding from another's: the pixels (by their hash), their
// shape and format, and the encoder settings.

#include <cstddef>
#include <cstdint>

#include "capture/part_settings.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

// The bytes of one row of ARect of ASource, and where row ARow of it starts.
inline size_t RectRowBytes(const TBitmap& ASource, const TRect& ARect) {
  return static_cast<size_t>(ARect.Width()) * BytesPerPixel(ASource.PixelFormat());
}
inline const uint8_t* RectRow(const TBitmap& ASource, const TRect& ARect, int32_t ARow) {
  return ASource.ScanLine(ARect.Top + ARow) +
         static_cast<size_t>(ARect.Left) * BytesPerPixel(ASource.PixelFormat());
}

// What an encoding depends on besides the pixels.
struct TPartMemoKey {
  uint64_t Hash = 0;  // of the pixels and everything below
  TPixelFormat Format = TPixelFormat::pf32bit;
  int32_t Width = 0;
  int32_t Height = 0;
  TPartSettings Settings;

  // The key of ARect of ASource encoded with ASettings (the JPEG ones left out for PNG).
  static TPartMemoKey Of(const TBitmap& ASource, const TRect& ARect,
                         const TPartSettings& ASettings);
  bool operator==(const TPartMemoKey&) const = default;
};

}  // namespace qv
