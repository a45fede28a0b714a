#pragma once
// Baseline JFIF files of image parts, made by libjpeg (the IJG interface of libjpeg-turbo).

#include <cstdint>
#include <string>

#include "capture/jpeg_pixel_format.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

class TJpegEncoder {
 public:
  void SetCompressionQuality(int32_t AQuality) { FQuality = AQuality; }
  int32_t CompressionQuality() const { return FQuality; }
  void SetPixelFormat(TJPEGPixelFormat APixelFormat) { FPixelFormat = APixelFormat; }
  TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetGrayscale(bool AGrayscale) { FGrayscale = AGrayscale; }
  bool Grayscale() const { return FGrayscale; }
  // Keeps a pf24bit or pf8bit bitmap as the picture to compress.
  void Assign(TBitmap&& ABitmap);
  // Compresses completely, then appends the file to AStream. Raises EPlatformError, with
  // nothing appended, when compression fails.
  void SaveToStream(std::string& AStream) const;

 private:
  int32_t FQuality = 75;
  TJPEGPixelFormat FPixelFormat = jf24Bit;
  bool FGrayscale = false;
  TBitmap FPixels;
};

// Hands AEncoder a copy of ASource's ARect: pf8bit (halftone colours) for jf8Bit, else pf24bit.
void EncodeJpegPart(TJpegEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect);

}  // namespace qv
