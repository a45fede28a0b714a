#include "capture/png_encoder.h"

#include <cstdlib>
#include <vector>

#include "capture/bitmap_copy.h"
#include "capture/png_chunks.h"
#include "platform/errors.h"

namespace qv {

namespace {

// Decoders commonly refuse larger images (it is the reference library's default limit), so
// a part that no browser could show is refused here already.
constexpr int32_t kMaxDimension = 1000000;

// Without branches, so that the loop around it vectorises.
inline uint8_t Paeth(int A, int B, int C) {
  const int pa = std::abs(B - C), pb = std::abs(A - C), pc = std::abs(A + B - 2 * C);
  const int bc = pb <= pc ? B : C;
  return static_cast<uint8_t>((pa <= pb && pa <= pc) ? A : bc);
}

// The filter's weight: its bytes read as signed, summed by magnitude.
unsigned long Weight(const uint8_t* AData, size_t ALength) {
  unsigned long sum = 0;
  for (size_t i = 0; i < ALength; ++i) {
    const int v = static_cast<int8_t>(AData[i]);
    sum += static_cast<unsigned long>(v < 0 ? -v : v);
  }
  return sum;
}

// The image data before compression: every row behind its filter byte, the filter chosen
// per row as the one of least weight. Each filter runs as a loop of its own, which the
// compiler turns into vector code where it can.
std::vector<uint8_t> FilteredRows(const TBitmap& APixels) {
  constexpr size_t kBpp = 3;
  const size_t w = static_cast<size_t>(APixels.Width());
  const size_t n = kBpp * w;
  std::vector<uint8_t> out((n + 1) * static_cast<size_t>(APixels.Height()));
  std::vector<uint8_t> priorRow(n, 0), currentRow(n);
  std::vector<uint8_t> candidates[5];
  for (auto& c : candidates) c.resize(n);
  uint8_t* dest = out.data();
  for (int32_t y = 0; y < APixels.Height(); ++y) {
    const uint8_t* s = APixels.ScanLine(y);
    uint8_t* row = currentRow.data();
    const uint8_t* up = priorRow.data();
    for (size_t x = 0; x < w; ++x) {
      row[3 * x] = s[4 * x + 2];
      row[3 * x + 1] = s[4 * x + 1];
      row[3 * x + 2] = s[4 * x];
    }
    uint8_t* none = candidates[0].data();
    uint8_t* sub = candidates[1].data();
    uint8_t* upf = candidates[2].data();
    uint8_t* avg = candidates[3].data();
    uint8_t* paeth = candidates[4].data();
    std::copy(row, row + n, none);
    for (size_t i = 0; i < kBpp && i < n; ++i) {
      sub[i] = row[i];
      upf[i] = static_cast<uint8_t>(row[i] - up[i]);
      avg[i] = static_cast<uint8_t>(row[i] - (up[i] >> 1));
      paeth[i] = static_cast<uint8_t>(row[i] - up[i]);
    }
    for (size_t i = kBpp; i < n; ++i) sub[i] = static_cast<uint8_t>(row[i] - row[i - kBpp]);
    for (size_t i = kBpp; i < n; ++i) upf[i] = static_cast<uint8_t>(row[i] - up[i]);
    for (size_t i = kBpp; i < n; ++i)
      avg[i] = static_cast<uint8_t>(row[i] - ((row[i - kBpp] + up[i]) >> 1));
    for (size_t i = kBpp; i < n; ++i)
      paeth[i] = static_cast<uint8_t>(row[i] - Paeth(row[i - kBpp], up[i], up[i - kBpp]));
    size_t best = 0;
    unsigned long bestWeight = ~0ul;
    for (size_t f = 0; f < 5; ++f) {
      const unsigned long weight = Weight(candidates[f].data(), n);
      if (weight < bestWeight) {
        bestWeight = weight;
        best = f;
      }
    }
    *dest++ = static_cast<uint8_t>(best);
    std::copy(candidates[best].begin(), candidates[best].end(), dest);
    dest += n;
    priorRow.swap(currentRow);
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

  AStream.append(PngFile(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 2,
                         FilteredRows(FPixels), FCompressionLevel));
}

void EncodePngPart(TPngEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect) {
  AEncoder.SetCompressionLevel(9);
  AEncoder.Assign(CopyBitmapRect(ASource, ARect, TPixelFormat::pf32bit));
}

}  // namespace qv
