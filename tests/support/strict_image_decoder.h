#pragma once
// Reads PNG and JPEG files the way the strictest reader of the program's output would: a PNG
// is walked chunk by chunk to IEND with every CRC checked and decoded by libpng's full read
// (which reads IEND too); a JPEG decodes without a single warning and ends at its EOI. Bytes
// after the end of either file are an error. Every failure throws std::runtime_error saying
// what is wrong.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct TDecoded {
  int Width = 0;
  int Height = 0;
  int Components = 0;        // 4 RGBA, 3 RGB, 1 gray
  std::vector<uint8_t> Rgb;  // rows top first, R, G, B (and A) per pixel (gray: one byte)
};

// 8-bit RGB samples of any non-interlaced or interlaced PNG (palette, gray and alpha are
// expanded to RGB).
TDecoded DecodePng(const std::string& AFile);
// 8-bit RGBA samples, alpha kept (an image without alpha gets it opaque).
TDecoded DecodePngRgba(const std::string& AFile);
// RGB samples, or one gray sample a pixel for a grayscale JPEG.
TDecoded DecodeJpeg(const std::string& AFile);
// The chunk types of a PNG file in order, after the same checks as DecodePng's.
std::vector<std::string> PngChunks(const std::string& AFile);
// The JPEG markers (second byte of each FF xx segment) up to the start of the scan.
std::vector<uint8_t> JpegMarkers(const std::string& AFile);

}  // namespace qv::test
