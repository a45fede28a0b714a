#include "tests/support/strict_image_decoder.h"

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

[[noreturn]] void Fail(const std::string& AWhat) {
  throw std::runtime_error(AWhat);
}

uint32_t U32be(const std::string& AFile, size_t AAt) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(AFile[AAt + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// zlib's CRC, not the writer's, so that a fault in the one the program uses shows.
uint32_t ChunkCrc(const std::string& AFile, size_t ATypeAt, size_t ALength) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(AFile.data() + ATypeAt),
              static_cast<uInt>(4 + ALength));
  return static_cast<uint32_t>(crc);
}

std::vector<std::string> WalkChunks(const std::string& AFile) {
  if (AFile.size() < 8 || AFile.compare(0, 8, kPngSignature, 8) != 0) Fail("PNG: no signature");
  std::vector<std::string> types;
  size_t pos = 8;
  for (;;) {
    if (AFile.size() - pos < 12) Fail("PNG: truncated chunk after " + std::to_string(pos));
    const uint32_t length = U32be(AFile, pos);
    const std::string type = AFile.substr(pos + 4, 4);
    if (length > 0x7FFFFFFFu || AFile.size() - pos - 12 < length)
      Fail("PNG: " + type + ": chunk longer than the file");
    const uint32_t stored = U32be(AFile, pos + 8 + length);
    if (stored != ChunkCrc(AFile, pos + 4, length)) Fail("PNG: " + type + ": CRC error");
    if (types.empty() && (type != "IHDR" || length != 13)) Fail("PNG: IHDR is not first");
    types.push_back(type);
    pos += 12 + length;
    if (type == "IEND") {
      if (length != 0) Fail("PNG: IEND has data");
      if (pos != AFile.size())
        Fail("PNG: " + std::to_string(AFile.size() - pos) + " bytes after IEND");
      return types;
    }
  }
}

struct TPngSource {
  const std::string* File;
  size_t Pos;
  char Message[256];
};

void ReadFromSource(png_structp APng, png_bytep AOut, png_size_t ALength) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(APng));
  if (src->File->size() - src->Pos < ALength) png_error(APng, "read past the end of the file");
  std::memcpy(AOut, src->File->data() + src->Pos, ALength);
  src->Pos += ALength;
}

void KeepError(png_structp APng, png_const_charp AMessage) {
  auto* src = static_cast<TPngSource*>(png_get_error_ptr(APng));
  std::snprintf(src->Message, sizeof src->Message, "%s", AMessage);
  png_longjmp(APng, 1);
}

// A warning is a fault in a file of ours, so it ends the read as an error does.
void WarningIsError(png_structp APng, png_const_charp AMessage) {
  KeepError(APng, AMessage);
}

// libpng's full read: every chunk through png_read_end, CRC errors fatal in every chunk.
// Only trivially destructible objects live between setjmp and the end of the read.
bool ReadWithLibpng(TPngSource& ASource, TDecoded& AOut, int AComponents) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &ASource, KeepError, WarningIsError);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &ASource, ReadFromSource);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_png(png, info,
               PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 |
                   (AComponents == 3 ? PNG_TRANSFORM_STRIP_ALPHA : 0) | PNG_TRANSFORM_GRAY_TO_RGB,
               nullptr);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  if (rowBytes != static_cast<size_t>(width) * static_cast<size_t>(AComponents)) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::snprintf(ASource.Message, sizeof ASource.Message, "not 8-bit %s after expansion",
                  AComponents == 3 ? "RGB" : "RGBA");
    return false;
  }
  AOut.Width = static_cast<int>(width);
  AOut.Height = static_cast<int>(height);
  AOut.Components = AComponents;
  AOut.Rgb.resize(rowBytes * height);
  for (png_uint_32 y = 0; y < height; ++y)
    std::memcpy(AOut.Rgb.data() + rowBytes * y, rows[y], rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

TDecoded DecodePngAs(const std::string& AFile, int AComponents) {
  WalkChunks(AFile);
  TPngSource source{&AFile, 0, "libpng refused the file"};
  TDecoded out;
  if (!ReadWithLibpng(source, out, AComponents)) Fail(std::string("PNG: ") + source.Message);
  if (source.Pos != AFile.size())
    Fail("PNG: libpng stopped " + std::to_string(AFile.size() - source.Pos) +
         " bytes before the end");
  return out;
}

struct TTjDeleter {
  void operator()(void* AHandle) const { tjDestroy(AHandle); }
};

}  // namespace

std::vector<std::string> PngChunks(const std::string& AFile) {
  return WalkChunks(AFile);
}

TDecoded DecodePng(const std::string& AFile) {
  return DecodePngAs(AFile, 3);
}

TDecoded DecodePngRgba(const std::string& AFile) {
  return DecodePngAs(AFile, 4);
}

TDecoded DecodeJpeg(const std::string& AFile) {
  if (AFile.size() < 4 || AFile.compare(0, 2, "\xff\xd8", 2) != 0) Fail("JPEG: no SOI");
  if (AFile.compare(AFile.size() - 2, 2, "\xff\xd9", 2) != 0)
    Fail("JPEG: the file does not end with EOI");
  std::unique_ptr<void, TTjDeleter> tj(tjInitDecompress());
  if (!tj) Fail("JPEG: no decompressor");
  auto* data = reinterpret_cast<const unsigned char*>(AFile.data());
  const auto size = static_cast<unsigned long>(AFile.size());
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &w, &h, &sub, &cs) != 0)
    Fail(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  TDecoded d{w, h, cs == TJCS_GRAY ? 1 : 3, {}};
  d.Rgb.resize(static_cast<size_t>(w) * h * d.Components);
  // A warning (corrupt data, premature end) is as much a fault as an error.
  if (tjDecompress2(tj.get(), data, size, d.Rgb.data(), w, 0, h,
                    d.Components == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_STOPONWARNING) != 0)
    Fail(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  return d;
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
