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
  TJpegEncoder() = default;
  // It may point into its own picture: never copied.
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  void SetCompressionQuality(int32_t AQuality) { FQuality = AQuality; }
  int32_t CompressionQuality() const { return FQuality; }
  void SetPixelFormat(TJPEGPixelFormat APixelFormat) { FPixelFormat = APixelFormat; }
  TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetGrayscale(bool AGrayscale) { FGrayscale = AGrayscale; }
  bool Grayscale() const { return FGrayscale; }
  // Keeps a pf32bit, pf24bit or pf8bit bitmap as the picture to compress.
  void Assign(TBitmap&& ABitmap);
  // Compresses ARect of ASource (pf32bit or pf24bit) in place; ASource must outlive the
  // encoder's use of it.
  void AssignRect(const TBitmap& ASource, const TRect& ARect);
  void AssignRect(const TBitmap&& ASource, const TRect& ARect) = delete;
  // Compresses completely, then appends the file to AStream. Raises EPlatformError, with
  // nothing appended, when compression fails.
  void SaveToStream(std::string& AStream) const;

 private:
  int32_t FQuality = 75;
  TJPEGPixelFormat FPixelFormat = jf24Bit;
  bool FGrayscale = false;
  TBitmap FPixels;                   // an owned picture ...
  const TBitmap* FSource = nullptr;  // ... or a rectangle of someone else's
  TRect FRect;
};

// Hands AEncoder ASource's ARect: for jf8Bit as an 8-bit copy in halftone colours, else the
// capture's own rows (the library drops the fourth byte while it reads them).
void EncodeJpegPart(TJpegEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect);
void EncodeJpegPart(TJpegEncoder& AEncoder, const TBitmap&& ASource, const TRect& ARect) = delete;

}  // namespace qv
