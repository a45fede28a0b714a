#include "decode.h"

#include <png.h>
#include <turbojpeg.h>

#include <stdexcept>

namespace qv::test {

namespace {

TDecoded DecodePngAs(const std::string& AFile, png_uint_32 AFormat, int AComponents) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, AFile.data(), AFile.size()))
    throw std::runtime_error(image.message);
  image.format = AFormat;
  TDecoded d{static_cast<int>(image.width), static_cast<int>(image.height), AComponents, {}};
  d.Rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.Rgb.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  return d;
}

}  // namespace

TDecoded DecodePng(const std::string& AFile) {
  return DecodePngAs(AFile, PNG_FORMAT_RGB, 3);
}

TDecoded DecodePngRgba(const std::string& AFile) {
  return DecodePngAs(AFile, PNG_FORMAT_RGBA, 4);
}

bool PngCrcsValid(const std::string& AFile) {
  // The CRC of the PNG specification, bit by bit: independent of any library.
  auto crc32 = [](const std::string& ABytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : ABytes) {
      c ^= byte;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto u32 = [&](size_t i) {
    auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(AFile[k])); };
    return b(i) << 24 | b(i + 1) << 16 | b(i + 2) << 8 | b(i + 3);
  };
  size_t pos = 8;
  while (pos + 12 <= AFile.size()) {
    const uint32_t length = u32(pos);
    if (pos + 12 + length > AFile.size()) return false;
    if (crc32(AFile.substr(pos + 4, 4 + length)) != u32(pos + 8 + length)) return false;
    pos += 12 + length;
  }
  return pos == AFile.size();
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
