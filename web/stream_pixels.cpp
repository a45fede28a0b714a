#include "web/stream_pixels.h"

#include <algorithm>
#include <array>

#include "web/stream_protocol.h"

namespace qv {

namespace {

inline uint32_t Colour(const uint8_t* APixel) {  // B, G, R, 0 -> 0xRRGGBB
  return uint32_t(APixel[2]) << 16 | uint32_t(APixel[1]) << 8 | APixel[0];
}

// The colours of a rectangle in the order first seen, at most kMaxPaletteColours.
class TPalette {
 public:
  // The index of AColour, added when new; -1 once the palette is full.
  int IndexOf(uint32_t AColour) {
    if (FCount > 0 && FColours[FLast] == AColour) return FLast;
    for (int i = 0; i < FCount; ++i)
      if (FColours[i] == AColour) return FLast = i;
    if (FCount == kMaxPaletteColours) return -1;
    FColours[FCount] = AColour;
    return FLast = FCount++;
  }
  int Count() const { return FCount; }
  uint32_t operator[](int AIndex) const { return FColours[AIndex]; }

 private:
  std::array<uint32_t, kMaxPaletteColours> FColours{};
  int FCount = 0;
  int FLast = 0;
};

size_t PackedBytes(int32_t APixels, int ABits) {
  return (size_t(APixels) * ABits + 7) / 8;
}

}  // namespace

std::string RgbPixels(const TBitmap& AImage, const TRect& ARect) {
  std::string out(size_t(ARect.Width()) * size_t(ARect.Height()) * 3, '\0');
  char* p = out.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ARect.Left) * 4;
    for (int32_t x = 0; x < ARect.Width(); ++x) {
      *p++ = static_cast<char>(row[x * 4 + 2]);
      *p++ = static_cast<char>(row[x * 4 + 1]);
      *p++ = static_cast<char>(row[x * 4]);
    }
  }
  return out;
}

bool FewColours(const TBitmap& AImage, const TRect& ARect) {
  TPalette palette;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ARect.Left) * 4;
    for (int32_t x = 0; x < ARect.Width(); ++x)
      if (palette.IndexOf(Colour(row + size_t(x) * 4)) < 0) return false;
  }
  return true;
}

size_t PaletteSize(const TRect& ARect, int ACount) {
  return 1 + size_t(ACount) * 3 +
         PackedBytes(ARect.Height(), PaletteBits(ACount)) * size_t(ARect.Width());
}

std::optional<std::string> PalettePixels(const TBitmap& AImage, const TRect& ARect) {
  // Indices first, a byte a pixel in the order they are packed (column by column); packed
  // once the count, and so the bits, is known.
  thread_local std::string indices;
  const size_t height = size_t(ARect.Height());
  indices.resize(size_t(ARect.Width()) * height);
  TPalette palette;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ARect.Left) * 4;
    char* column = indices.data() + (y - ARect.Top);
    for (int32_t x = 0; x < ARect.Width(); ++x) {
      const int i = palette.IndexOf(Colour(row + size_t(x) * 4));
      if (i < 0) return std::nullopt;
      column[size_t(x) * height] = static_cast<char>(i);
    }
  }
  // One colour is a fill; a palette of one still has two entries, so n is always 2..16.
  const int count = std::max(palette.Count(), 2);
  const int bits = PaletteBits(count);
  std::string out(PaletteSize(ARect, count), '\0');
  out[0] = static_cast<char>(count);
  for (int i = 0; i < count; ++i) {
    const uint32_t c = i < palette.Count() ? palette[i] : 0;
    out[1 + i * 3] = static_cast<char>(c >> 16);
    out[2 + i * 3] = static_cast<char>(c >> 8);
    out[3 + i * 3] = static_cast<char>(c);
  }
  const size_t columnBytes = PackedBytes(ARect.Height(), bits);
  const int perByte = 8 / bits;
  const char* in = indices.data();
  for (int32_t x = 0; x < ARect.Width(); ++x) {
    auto* column = reinterpret_cast<uint8_t*>(out.data() + 1 + count * 3 + columnBytes * size_t(x));
    for (size_t y = 0; y < height; ++y, ++in)
      column[y / perByte] |=
          static_cast<uint8_t>(static_cast<uint8_t>(*in) << (8 - bits - (y % perByte) * bits));
  }
  return out;
}

}  // namespace qv
