#include "tests/frame/image_decode.h"

#include <stdexcept>

#include "tests/support/strict_image_decoder.h"

namespace qv::test {

namespace {

TPixels FromDecoded(const TDecoded& AImage) {
  TPixels out{AImage.Width, AImage.Height,
              std::vector<uint32_t>(static_cast<size_t>(AImage.Width) * AImage.Height)};
  for (size_t i = 0; i < out.Rgb.size(); ++i) {
    if (AImage.Components == 1) {
      const uint32_t g = AImage.Rgb[i];
      out.Rgb[i] = g << 16 | g << 8 | g;
    } else {
      out.Rgb[i] = (uint32_t{AImage.Rgb[3 * i]} << 16) | (uint32_t{AImage.Rgb[3 * i + 1]} << 8) |
                   AImage.Rgb[3 * i + 2];
    }
  }
  return out;
}

}  // namespace

TPixels DecodeImage(const std::string& AFile) {
  if (AFile.rfind("\x89PNG", 0) == 0) return FromDecoded(DecodePng(AFile));
  if (AFile.rfind("\xff\xd8", 0) == 0) return FromDecoded(DecodeJpeg(AFile));
  throw std::runtime_error("neither PNG nor JPEG");
}

}  // namespace qv::test
