#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace qv {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;  // 255 / (kCubeLevels - 1)
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;
constexpr int kGrayCount = 256 - kCubeSize;

std::array<TPaletteEntry, 256> MakeHalftonePalette() {
  std::array<TPaletteEntry, 256> p{};
  for (int r = 0; r < kCubeLevels; ++r)
    for (int g = 0; g < kCubeLevels; ++g)
      for (int b = 0; b < kCubeLevels; ++b)
        p[r * 36 + g * 6 + b] = {static_cast<uint8_t>(r * kCubeStep),
                                 static_cast<uint8_t>(g * kCubeStep),
                                 static_cast<uint8_t>(b * kCubeStep)};
  // Grays between the cube's own grays, evenly spread over 0..255.
  for (int i = 0; i < kGrayCount; ++i) {
    auto v = static_cast<uint8_t>(((i + 1) * 255 + (kGrayCount + 1) / 2) / (kGrayCount + 1));
    p[kCubeSize + i] = {v, v, v};
  }
  return p;
}

int Distance(const TPaletteEntry& e, int r, int g, int b) {
  int dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
  return dr * dr + dg * dg + db * db;
}

struct TBgr {
  uint8_t B, G, R;
};

TBgr ReadPixel(TPixelFormat pf, const uint8_t* p, const std::array<TPaletteEntry, 256>& pal) {
  switch (pf) {
    case TPixelFormat::pf8bit: {
      const TPaletteEntry& e = pal[*p];
      return {e.Blue, e.Green, e.Red};
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
      unsigned v = p[0] | (p[1] << 8);
      unsigned b = v & 0x1F;
      unsigned g = pf == TPixelFormat::pf15bit ? (v >> 5) & 0x1F : (v >> 5) & 0x3F;
      unsigned r = pf == TPixelFormat::pf15bit ? (v >> 10) & 0x1F : (v >> 11) & 0x1F;
      unsigned g8 = pf == TPixelFormat::pf15bit ? (g << 3) | (g >> 2) : (g << 2) | (g >> 4);
      return {static_cast<uint8_t>((b << 3) | (b >> 2)), static_cast<uint8_t>(g8),
              static_cast<uint8_t>((r << 3) | (r >> 2))};
    }
    case TPixelFormat::pf24bit:
    case TPixelFormat::pf32bit:
      return {p[0], p[1], p[2]};
  }
  return {};
}

void WritePixel(TPixelFormat pf, uint8_t* p, TBgr c) {
  switch (pf) {
    case TPixelFormat::pf8bit:
      *p = HalftoneIndex(c.R, c.G, c.B);
      return;
    case TPixelFormat::pf15bit: {
      unsigned v = ((c.R >> 3) << 10) | ((c.G >> 3) << 5) | (c.B >> 3);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    case TPixelFormat::pf16bit: {
      unsigned v = ((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    case TPixelFormat::pf24bit:
      p[0] = c.B, p[1] = c.G, p[2] = c.R;
      return;
    case TPixelFormat::pf32bit:
      p[0] = c.B, p[1] = c.G, p[2] = c.R, p[3] = 0;
      return;
  }
}

void FillWhitePixels(TPixelFormat pf, uint8_t* p, size_t pixels) {
  if (pixels == 0) return;  // an empty bitmap may have no buffer at all: memset(nullptr) is UB
  switch (pf) {
    case TPixelFormat::pf8bit:
      std::memset(p, HalftoneIndex(255, 255, 255), pixels);
      return;
    case TPixelFormat::pf15bit:
      for (size_t i = 0; i < pixels; ++i) p[2 * i] = 0xFF, p[2 * i + 1] = 0x7F;
      return;
    case TPixelFormat::pf16bit:
    case TPixelFormat::pf24bit:
      std::memset(p, 0xFF, pixels * static_cast<size_t>(BytesPerPixel(pf)));
      return;
    case TPixelFormat::pf32bit: {
      const uint32_t white = 0x00FFFFFFu;  // B, G, R = 255, fourth byte 0 (little endian)
      for (size_t i = 0; i < pixels; ++i) std::memcpy(p + 4 * i, &white, 4);
      return;
    }
  }
}

}  // namespace

int BytesPerPixel(TPixelFormat pf) {
  switch (pf) {
    case TPixelFormat::pf8bit:
      return 1;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
      return 2;
    case TPixelFormat::pf24bit:
      return 3;
    case TPixelFormat::pf32bit:
      return 4;
  }
  return 4;
}

const std::array<TPaletteEntry, 256>& HalftonePalette() {
  static const std::array<TPaletteEntry, 256> palette = MakeHalftonePalette();
  return palette;
}

uint8_t HalftoneIndex(uint8_t red, uint8_t green, uint8_t blue) {
  const auto& pal = HalftonePalette();
  auto level = [](int c) { return (c + kCubeStep / 2) / kCubeStep; };
  int best = level(red) * 36 + level(green) * 6 + level(blue);
  int bestDistance = Distance(pal[best], red, green, blue);
  if (bestDistance == 0) return static_cast<uint8_t>(best);
  for (int i = kCubeSize; i < 256; ++i) {
    int d = Distance(pal[i], red, green, blue);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<uint8_t>(best);
}

TBitmap::TBitmap(int32_t width, int32_t height, TPixelFormat pf) : pf_(pf) {
  Allocate(width, height);
  FillWhitePixels(pf_, data_.data(), static_cast<size_t>(width) * static_cast<size_t>(height));
}

TBitmap TBitmap::Unfilled(int32_t width, int32_t height, TPixelFormat pf) {
  TBitmap b;
  b.pf_ = pf;
  b.Allocate(width, height);
  return b;
}

void TBitmap::Allocate(int32_t width, int32_t height) {
  if (width < 0 || height < 0) throw EPlatformError("Invalid bitmap size");
  width_ = width;
  height_ = height;
  stride_ = static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(pf_));
  data_.resize(stride_ * static_cast<size_t>(height));
}

void TBitmap::FillWhite(const TRect& r) {
  const TRect c = IntersectRect(r, TRect{0, 0, width_, height_});
  const size_t bpp = static_cast<size_t>(BytesPerPixel(pf_));
  for (int32_t y = c.Top; y < c.Bottom; ++y)
    FillWhitePixels(pf_, ScanLine(y) + static_cast<size_t>(c.Left) * bpp,
                    static_cast<size_t>(c.Right - c.Left));
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  TBitmap resized(width, height, pf_);
  resized.CopyRect(*this, TRect{0, 0, std::min(width, width_), std::min(height, height_)}, 0, 0);
  *this = std::move(resized);
}

void TBitmap::CopyRect(const TBitmap& src, const TRect& srcRect, int32_t dx, int32_t dy) {
  // Clip the source rectangle to the source, then the destination rectangle to this bitmap,
  // shifting both alike (int64: no edge arithmetic can wrap).
  int64_t sl = std::max<int64_t>(srcRect.Left, 0), st = std::max<int64_t>(srcRect.Top, 0);
  int64_t sr = std::min<int64_t>(srcRect.Right, src.width_);
  int64_t sb = std::min<int64_t>(srcRect.Bottom, src.height_);
  int64_t dl = int64_t{dx} + (sl - srcRect.Left), dt = int64_t{dy} + (st - srcRect.Top);
  if (dl < 0) sl -= dl, dl = 0;
  if (dt < 0) st -= dt, dt = 0;
  sr = std::min<int64_t>(sr, sl + (width_ - dl));
  sb = std::min<int64_t>(sb, st + (height_ - dt));
  if (sr <= sl || sb <= st) return;
  const auto w = static_cast<size_t>(sr - sl);
  const size_t sbpp = static_cast<size_t>(BytesPerPixel(src.pf_));
  const size_t dbpp = static_cast<size_t>(BytesPerPixel(pf_));
  for (int64_t y = 0; y < sb - st; ++y) {
    const uint8_t* s = src.ScanLine(static_cast<int32_t>(st + y)) + static_cast<size_t>(sl) * sbpp;
    uint8_t* d = ScanLine(static_cast<int32_t>(dt + y)) + static_cast<size_t>(dl) * dbpp;
    if (src.pf_ == pf_) {
      std::memmove(d, s, w * dbpp);
    } else if (src.pf_ == TPixelFormat::pf32bit && pf_ == TPixelFormat::pf24bit) {
      for (size_t x = 0; x < w; ++x)
        d[3 * x] = s[4 * x], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x + 2];
    } else {
      const auto& pal = src.Palette();
      for (size_t x = 0; x < w; ++x)
        WritePixel(pf_, d + x * dbpp, ReadPixel(src.pf_, s + x * sbpp, pal));
    }
  }
}

const std::array<TPaletteEntry, 256>& TBitmap::Palette() const {
  return HalftonePalette();
}

}  // namespace qv
