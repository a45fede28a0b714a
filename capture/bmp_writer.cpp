#include "capture/bmp_writer.h"

#include <cstdint>

#include "platform/errors.h"

namespace qv {

namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace

void SaveBitmapToStream(const TBitmap& ABitmap, std::string& AStream) {
  if (ABitmap.PixelFormat() != TPixelFormat::pf32bit)
    throw EPlatformError("BMP files are written from 32-bit bitmaps");
  constexpr uint32_t kHeaderSize = 14 + 40;
  const uint64_t dataSize = uint64_t{ABitmap.Stride()} * static_cast<uint64_t>(ABitmap.Height());
  if (dataSize > UINT32_MAX - kHeaderSize) throw EPlatformError("Bitmap too large for a BMP file");
  std::string file;
  file.reserve(kHeaderSize + dataSize);
  file += "BM";
  Put32(file, static_cast<uint32_t>(kHeaderSize + dataSize));
  Put32(file, 0);  // reserved
  Put32(file, kHeaderSize);
  Put32(file, 40);
  Put32(file, static_cast<uint32_t>(ABitmap.Width()));
  Put32(file, static_cast<uint32_t>(ABitmap.Height()));
  Put16(file, 1);   // planes
  Put16(file, 32);  // bits per pixel
  Put32(file, 0);   // BI_RGB
  Put32(file, static_cast<uint32_t>(dataSize));
  Put32(file, 0);  // horizontal resolution: none given
  Put32(file, 0);  // vertical resolution
  Put32(file, 0);  // colours used
  Put32(file, 0);  // important colours
  for (int32_t y = ABitmap.Height() - 1; y >= 0; --y)
    file.append(reinterpret_cast<const char*>(ABitmap.ScanLine(y)), ABitmap.Stride());
  AStream += file;
}

}  // namespace qv
