#pragma once
// Turning what a frame document carries back into pixels, to compare with the desktop.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct TPixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Rgb;  // 0x00RRGGBB, rows top first
  uint32_t At(int AX, int AY) const { return Rgb[static_cast<size_t>(AY) * Width + AX]; }
};

// A PNG or JPEG file (told apart by its signature); throws std::runtime_error when it does
// not decode.
TPixels DecodeImage(const std::string& AFile);

}  // namespace qv::test
