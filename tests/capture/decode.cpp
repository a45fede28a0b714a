#include "decode.h"

#include <png.h>
#include <turbojpeg.h>

#include <stdexcept>

namespace qv::test {

TDecoded DecodePng(const std::string& AFile) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, AFile.data(), AFile.size()))
    throw std::runtime_error(image.message);
  image.format = PNG_FORMAT_RGB;
  TDecoded d{static_cast<int>(image.width), static_cast<int>(image.height), 3, {}};
  d.Rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.Rgb.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  return d;
}

TDecoded DecodeJpeg(const std::string& AFile) {
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, cs = 0;
  auto* data = reinterpret_cast<const unsigned char*>(AFile.data());
  if (tjDecompressHeader3(h, data, AFile.size(), &w, &ht, &sub, &cs) != 0) {
    tjDestroy(h);
    throw std::runtime_error("not a JPEG file");
  }
  TDecoded d{w, ht, cs == TJCS_GRAY ? 1 : 3, {}};
  d.Rgb.resize(static_cast<size_t>(w) * ht * d.Components);
  int rc = tjDecompress2(h, data, AFile.size(), d.Rgb.data(), w, 0, ht,
                         d.Components == 1 ? TJPF_GRAY : TJPF_RGB, 0);
  tjDestroy(h);
  if (rc != 0) throw std::runtime_error("JPEG decoding failed");
  return d;
}

std::vector<std::string> PngChunks(const std::string& AFile) {
  std::vector<std::string> chunks;
  size_t pos = 8;
  while (pos + 8 <= AFile.size()) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(AFile[i])); };
    uint32_t length = b(pos) << 24 | b(pos + 1) << 16 | b(pos + 2) << 8 | b(pos + 3);
    chunks.push_back(AFile.substr(pos + 4, 4));
    pos += 12 + length;
  }
  return chunks;
}

std::vector<uint8_t> JpegMarkers(const std::string& AFile) {
  std::vector<uint8_t> markers;
  size_t pos = 0;
  while (pos + 4 <= AFile.size() && static_cast<uint8_t>(AFile[pos]) == 0xFF) {
    uint8_t m = static_cast<uint8_t>(AFile[pos + 1]);
    markers.push_back(m);
    if (m == 0xD8) {  // SOI has no length
      pos += 2;
      continue;
    }
    if (m == 0xDA) break;  // the scan follows
    pos += 2 + (static_cast<uint8_t>(AFile[pos + 2]) << 8 | static_cast<uint8_t>(AFile[pos + 3]));
  }
  return markers;
}

}  // namespace qv::test
