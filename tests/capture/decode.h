#pragma once
// Decoders and file readers for checking the encoders' output in tests.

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

TDecoded DecodePng(const std::string& AFile);
TDecoded DecodePngRgba(const std::string& AFile);
// Whether every chunk's CRC is right and the chunks end where the file does.
bool PngCrcsValid(const std::string& AFile);
TDecoded DecodeJpeg(const std::string& AFile);
// The chunk types of a PNG file in order.
std::vector<std::string> PngChunks(const std::string& AFile);
// The JPEG markers (second byte of each FF xx segment) up to the start of the scan.
std::vector<uint8_t> JpegMarkers(const std::string& AFile);

}  // namespace qv::test
