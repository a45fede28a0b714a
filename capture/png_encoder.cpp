#include "capture/png_encoder.h"

#include <libdeflate.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "capture/bitmap_copy.h"
#include "platform/errors.h"

namespace qv {

namespace {

// Decoders commonly refuse larger images (it is the reference library's default limit), so
// a part that no browser could show is refused here already.
constexpr int32_t kMaxDimension = 1000000;

struct TCompressorFree {
  void operator()(libdeflate_compressor* AC) const { libdeflate_free_compressor(AC); }
};

// One compressor per encoding thread and level: making one costs more than a small part.
libdeflate_compressor* CompressorFor(int ALevel) {
  thread_local std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor;
  thread_local int level = -1;
  if (!compressor || level != ALevel) {
    compressor.reset(libdeflate_alloc_compressor(ALevel));
    level = ALevel;
    if (!compressor) throw EPlatformError("PNG: out of memory");
  }
  return compressor.get();
}

void PutU32(std::string& AOut, uint32_t AValue) {
  const char b[4] = {static_cast<char>(AValue >> 24), static_cast<char>(AValue >> 16),
                     static_cast<char>(AValue >> 8), static_cast<char>(AValue)};
  AOut.append(b, 4);
}

void PutChunk(std::string& AOut, const char* AType, const uint8_t* AData, size_t ALength) {
  PutU32(AOut, static_cast<uint32_t>(ALength));
  AOut.append(AType, 4);
  AOut.append(reinterpret_cast<const char*>(AData), ALength);
  uint32_t crc = libdeflate_crc32(0, AType, 4);
  PutU32(AOut, libdeflate_crc32(crc, AData, ALength));
}

uint8_t Paeth(uint8_t A, uint8_t B, uint8_t C) {
  const int p = A + B - C;
  const int pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
  if (pa <= pb && pa <= pc) return A;
  return pb <= pc ? B : C;
}

// The image data before compression: every row behind its filter byte, the filter chosen
// per row as the one whose bytes, read as signed, sum to the least magnitude.
std::vector<uint8_t> FilteredRows(const TBitmap& APixels) {
  const size_t w = static_cast<size_t>(APixels.Width());
  const size_t rowBytes = 3 * w;
  std::vector<uint8_t> out((rowBytes + 1) * static_cast<size_t>(APixels.Height()));
  std::vector<uint8_t> prior(rowBytes, 0), row(rowBytes);
  std::vector<uint8_t> candidates[5];
  for (auto& c : candidates) c.resize(rowBytes);
  uint8_t* dest = out.data();
  for (int32_t y = 0; y < APixels.Height(); ++y) {
    const uint8_t* s = APixels.ScanLine(y);
    for (size_t x = 0; x < w; ++x) {
      row[3 * x] = s[4 * x + 2];
      row[3 * x + 1] = s[4 * x + 1];
      row[3 * x + 2] = s[4 * x];
    }
    size_t best = 0;
    unsigned long bestSum = ~0ul;
    for (size_t f = 0; f < 5; ++f) {
      uint8_t* c = candidates[f].data();
      unsigned long sum = 0;
      for (size_t i = 0; i < rowBytes; ++i) {
        const uint8_t a = i >= 3 ? row[i - 3] : 0, b = prior[i], cc = i >= 3 ? prior[i - 3] : 0;
        uint8_t v = row[i];
        switch (f) {
          case 1: v = static_cast<uint8_t>(v - a); break;
          case 2: v = static_cast<uint8_t>(v - b); break;
          case 3: v = static_cast<uint8_t>(v - ((a + b) >> 1)); break;
          case 4: v = static_cast<uint8_t>(v - Paeth(a, b, cc)); break;
          default: break;
        }
        c[i] = v;
        sum += v < 128 ? v : 256 - v;
      }
      if (sum < bestSum) {
        bestSum = sum;
        best = f;
      }
    }
    *dest++ = static_cast<uint8_t>(best);
    std::copy(candidates[best].begin(), candidates[best].end(), dest);
    dest += rowBytes;
    prior.swap(row);
  }
  return out;
}

}  // namespace

void TPngEncoder::Assign(TBitmap&& ABitmap) {
  if (ABitmap.PixelFormat() != TPixelFormat::pf32bit)
    throw EPlatformError("PNG parts are made from 32-bit bitmaps");
  FPixels = std::move(ABitmap);
}

void TPngEncoder::SaveToStream(std::string& AStream) const {
  const int32_t w = FPixels.Width(), h = FPixels.Height();
  if (w <= 0 || h <= 0) throw EPlatformError("PNG: Image width or height is zero in IHDR");
  if (w > kMaxDimension || h > kMaxDimension)
    throw EPlatformError("PNG: Image width or height exceeds user limit in IHDR");
  if (FCompressionLevel < 0 || FCompressionLevel > 9)
    throw EPlatformError("PNG: invalid compression level");

  const std::vector<uint8_t> raw = FilteredRows(FPixels);
  // Level 0 still has to be a zlib stream: libdeflate's level 0 stores the data.
  libdeflate_compressor* compressor = CompressorFor(FCompressionLevel);
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
  const size_t packedSize =
      libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size());
  if (packedSize == 0) throw EPlatformError("PNG: compression failed");

  std::string file("\x89PNG\r\n\x1a\n", 8);
  uint8_t ihdr[13] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                      static_cast<uint8_t>(w >> 8),  static_cast<uint8_t>(w),
                      static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                      static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h),
                      8,  // bits per sample
                      2,  // truecolour RGB
                      0,  0, 0};
  PutChunk(file, "IHDR", ihdr, sizeof ihdr);
  PutChunk(file, "IDAT", packed.data(), packedSize);
  PutChunk(file, "IEND", nullptr, 0);
  AStream.append(file);
}

void EncodePngPart(TPngEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect) {
  AEncoder.SetCompressionLevel(9);
  AEncoder.Assign(CopyBitmapRect(ASource, ARect, TPixelFormat::pf32bit));
}

}  // namespace qv
