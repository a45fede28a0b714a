#include "tests/frame/image_decode.h"

#include <png.h>
#include <turbojpeg.h>

#include <stdexcept>

namespace qv::test {

namespace {

TPixels FromRgb(int AWidth, int AHeight, const std::vector<uint8_t>& ARgb) {
  TPixels out{AWidth, AHeight, std::vector<uint32_t>(static_cast<size_t>(AWidth) * AHeight)};
  for (size_t i = 0; i < out.Rgb.size(); ++i) {
    out.Rgb[i] = (uint32_t{ARgb[3 * i]} << 16) | (uint32_t{ARgb[3 * i + 1]} << 8) | ARgb[3 * i + 2];
  }
  return out;
}

TPixels DecodePng(const std::string& AFile) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, AFile.data(), AFile.size())) {
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  return FromRgb(static_cast<int>(image.width), static_cast<int>(image.height), rgb);
}

TPixels DecodeJpeg(const std::string& AFile) {
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  auto* data = reinterpret_cast<const unsigned char*>(AFile.data());
  const auto size = static_cast<unsigned long>(AFile.size());
  std::vector<uint8_t> rgb;
  bool ok = tjDecompressHeader3(tj, data, size, &width, &height, &subsamp, &colorspace) == 0;
  if (ok) {
    rgb.resize(static_cast<size_t>(width) * height * 3);
    ok = tjDecompress2(tj, data, size, rgb.data(), width, 0, height, TJPF_RGB, 0) == 0;
  }
  tjDestroy(tj);
  if (!ok) throw std::runtime_error("JPEG does not decode");
  return FromRgb(width, height, rgb);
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
  if (AFile.rfind("\x89PNG", 0) == 0) return DecodePng(AFile);
  if (AFile.rfind("\xff\xd8", 0) == 0) return DecodeJpeg(AFile);
  throw std::runtime_error("neither PNG nor JPEG");
}

}  // namespace qv::test
