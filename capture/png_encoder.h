#pragma once
// PNG files of image parts: IHDR (8-bit truecolour RGB), IDAT and IEND, nothing else. The
// image data is compressed by libdeflate in one go: the same zlib format, several times
// faster than zlib at the same level.

#include <string>

#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

class TPngEncoder {
 public:
  void SetCompressionLevel(int ALevel) { FCompressionLevel = ALevel; }
  int CompressionLevel() const { return FCompressionLevel; }
  // Takes a pf32bit bitmap's pixels over; the fourth byte of each pixel is dropped.
  void Assign(TBitmap&& ABitmap);
  // Appends the whole file to AStream; raises EPlatformError when encoding fails, and then
  // appends nothing (the file is made apart and appended only when complete).
  void SaveToStream(std::string& AStream) const;

 private:
  int FCompressionLevel = 6;
  TBitmap FPixels;
};

// Hands a pf32bit copy of ASource's ARect to AEncoder and sets compression level 9.
void EncodePngPart(TPngEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect);

}  // namespace qv
