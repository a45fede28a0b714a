// The strict decoder refuses every kind of damage a lenient reader lets through: a bad CRC
// in any chunk (IEND's included), bytes after the end, a missing IEND, a JPEG that warns.

#include "tests/support/strict_image_decoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <functional>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr int kWidth = 7, kHeight = 5;

std::vector<uint8_t> Samples() {
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37);
  return rgb;
}

// A well-formed file as libpng itself writes it.
std::string LibpngFile() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb = Samples();
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("libpng cannot size the file");
  std::string file(size, '\0');
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("libpng cannot write the file");
  file.resize(size);
  return file;
}

void PutU32(std::string& AFile, size_t AAt, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AFile[AAt + i] = static_cast<char>(AValue >> (24 - 8 * i));
}

size_t ChunkAt(const std::string& AFile, const char* AType) {
  return AFile.find(AType) - 4;
}

struct TPngCase {
  const char* Name;
  std::function<void(std::string&)> Damage;
  const char* Message;  // empty: the file decodes
};

TEST(StrictPng, RefusesEveryDamage) {
  const TPngCase cases[] = {
      {"intact", [](std::string&) {}, ""},
      {"IEND checksum 0", [](std::string& f) { PutU32(f, f.size() - 4, 0); }, "IEND: CRC error"},
      {"IDAT checksum flipped",
       [](std::string& f) {
         size_t at = ChunkAt(f, "IDAT");
         uint32_t length = static_cast<uint8_t>(f[at + 3]);
         f[at + 8 + length] ^= 1;
       },
       "IDAT: CRC error"},
      {"a byte after IEND", [](std::string& f) { f += '\0'; }, "1 bytes after IEND"},
      {"no IEND", [](std::string& f) { f.resize(f.size() - 12); }, "truncated chunk"},
      {"cut inside IDAT", [](std::string& f) { f.resize(ChunkAt(f, "IDAT") + 20); },
       "chunk longer than the file"},
      {"IDAT data changed, checksum recomputed",
       [](std::string& f) {
         size_t at = ChunkAt(f, "IDAT");
         uint32_t length = static_cast<uint8_t>(f[at + 3]);
         f[at + 9] ^= 0x55;
         uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(f.data() + at + 4), 4 + length);
         PutU32(f, at + 8 + length, static_cast<uint32_t>(crc));
       },
       "PNG: "},
      {"no signature", [](std::string& f) { f[1] = 'X'; }, "no signature"},
  };
  const std::string good = LibpngFile();
  for (const TPngCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string file = good;
    c.Damage(file);
    if (!*c.Message) {
      TDecoded d = DecodePng(file);
      EXPECT_EQ(d.Width, kWidth);
      EXPECT_EQ(d.Height, kHeight);
      EXPECT_EQ(d.Rgb, Samples());
      EXPECT_EQ(PngChunks(file).back(), "IEND");
      continue;
    }
    try {
      DecodePng(file);
      ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

std::string TurboJpegFile() {
  tjhandle tj = tjInitCompress();
  std::vector<uint8_t> rgb = Samples();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc =
      tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
  std::string file = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : "";
  tjFree(out);
  tjDestroy(tj);
  if (file.empty()) throw std::runtime_error("turbojpeg cannot write the file");
  return file;
}

TEST(StrictJpeg, RefusesTrailingBytesAndCutScans) {
  const std::string good = TurboJpegFile();
  EXPECT_EQ(DecodeJpeg(good).Width, kWidth);
  EXPECT_THROW(DecodeJpeg(good + "x"), std::runtime_error);
  std::string cut = good.substr(0, good.size() - 40) + "\xff\xd9";
  EXPECT_THROW(DecodeJpeg(cut), std::runtime_error);
}

}  // namespace
}  // namespace qv::test
