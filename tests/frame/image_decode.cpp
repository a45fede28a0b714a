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

std::string DecodeBase64(const std::string& AText) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : AText) {
    if (c == '=') break;
    const size_t v = abc.find(c);
    if (v == std::string::npos) throw std::runtime_error("not Base64");
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

TPixels DecodeImage(const std::string& AFile) {
  if (AFile.rfind("\x89PNG", 0) == 0) return FromDecoded(DecodePng(AFile));
  if (AFile.rfind("\xff\xd8", 0) == 0) return FromDecoded(DecodeJpeg(AFile));
  throw std::runtime_error("neither PNG nor JPEG");
}

}  // namespace qv::test
