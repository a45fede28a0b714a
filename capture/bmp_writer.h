#pragma once
// BMP files of image parts whose JPEG encoding failed.

#include <string>

#include "platform/bitmap.h"

namespace qv {

// Appends ABitmap (pf32bit) to AStream as a BMP file: 54 bytes of headers, no colour table,
// 32 bits per pixel, bottom row first.
void SaveBitmapToStream(const TBitmap& ABitmap, std::string& AStream);

}  // namespace qv
