#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "platform/errors.h"

namespace qv::bench {

namespace {

void Put(TBitmap& b, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t bl) {
  uint8_t* p = b.ScanLine(y) + 4 * x;
  p[0] = bl, p[1] = g, p[2] = r, p[3] = 0;
}

void FillRect(TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t bt, uint8_t red, uint8_t g,
              uint8_t bl) {
  for (int32_t y = std::max(t, 0); y < std::min(bt, b.Height()); ++y)
    for (int32_t x = std::max(l, 0); x < std::min(r, b.Width()); ++x) Put(b, x, y, red, g, bl);
}

// Glyph-like strokes: each "letter" is a few vertical and horizontal runs with soft edges.
void Text(TBitmap& b, int32_t l, int32_t t, int32_t r, int32_t lineHeight, std::mt19937& rng) {
  std::uniform_int_distribution<int> width(4, 8), shape(0, 7), space(0, 6);
  int32_t x = l;
  while (x + 8 < r) {
    const int w = width(rng);
    const int s = shape(rng);
    if (space(rng) == 0) {
      x += 5;
      continue;
    }
    for (int32_t y = 0; y < lineHeight - 4 && t + y < b.Height(); ++y)
      for (int32_t dx = 0; dx < w; ++dx) {
        bool ink = (dx == 0 && (s & 1)) || (dx == w - 1 && (s & 2)) ||
                   (y == lineHeight / 2 && (s & 4)) || (y == 2 && s > 4) ||
                   (y == lineHeight - 5 && s < 3);
        bool edge = (dx == 1 && (s & 1)) || (dx == w - 2 && (s & 2));
        uint8_t v = ink ? 30 : edge ? 160 : 255;
        if (v < 255) Put(b, x + dx, t + y, v, v, static_cast<uint8_t>(v + (ink ? 10 : 0)));
      }
    x += w + 2;
  }
}

// The next header token of a PPM file, passing over comments.
std::string PpmToken(std::istream& f) {
  std::string t;
  while (f >> t && t[0] == '#') f.ignore(1 << 20, '\n');
  return t;
}

bool LoadPpm(const char* path, int32_t w, int32_t h, TBitmap& out) {
  std::ifstream f(path, std::ios::binary);
  if (PpmToken(f) != "P6") return false;
  const int pw = std::atoi(PpmToken(f).c_str()), ph = std::atoi(PpmToken(f).c_str());
  if (PpmToken(f) != "255" || pw <= 0 || ph <= 0) return false;
  f.get();
  std::string data(static_cast<size_t>(pw) * ph * 3, '\0');
  if (!f.read(data.data(), static_cast<std::streamsize>(data.size()))) return false;
  out = TBitmap(w, h);
  for (int32_t y = 0; y < std::min(h, ph); ++y)
    for (int32_t x = 0; x < std::min(w, pw); ++x) {
      const char* s = &data[3 * (static_cast<size_t>(y) * pw + x)];
      Put(out, x, y, static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]),
          static_cast<uint8_t>(s[2]));
    }
  return true;
}

}  // namespace

TBitmap DesktopPicture(int32_t AWidth, int32_t AHeight) {
  TBitmap b(AWidth, AHeight);
  if (const char* path = std::getenv("QV_BENCH_SCREENSHOT")) {
    if (!LoadPpm(path, AWidth, AHeight, b))
      throw EPlatformError("cannot read " + std::string(path));
    return b;
  }
  std::mt19937 rng(42);
  // Wallpaper: a smooth gradient with a little noise, like a photo.
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      double fx = static_cast<double>(x) / AWidth, fy = static_cast<double>(y) / AHeight;
      auto c = [&](double v) {
        return static_cast<uint8_t>(std::clamp(v + noise(rng), 0.0, 255.0));
      };
      Put(b, x, y, c(40 + 120 * fx), c(80 + 100 * fy + 30 * std::sin(fx * 9)), c(150 + 80 * fy));
    }
  // Windows: frame, title bar, white client area with lines of text and a toolbar.
  const int32_t windows[][4] = {
      {60, 50, 900, 700}, {500, 200, 1500, 900}, {1300, 80, 1880, 600}, {200, 600, 800, 1000}};
  for (const auto& w : windows) {
    FillRect(b, w[0], w[1], w[2], w[3], 200, 200, 205);
    FillRect(b, w[0] + 2, w[1] + 2, w[2] - 2, w[1] + 28, 50, 90, 160);
    Text(b, w[0] + 10, w[1] + 8, w[0] + 300, 18, rng);
    FillRect(b, w[0] + 4, w[1] + 32, w[2] - 4, w[1] + 60, 235, 235, 235);
    for (int32_t i = 0; i < 8; ++i)
      FillRect(b, w[0] + 10 + 30 * i, w[1] + 36, w[0] + 32 + 30 * i, w[1] + 56,
               static_cast<uint8_t>(60 * i), static_cast<uint8_t>(200 - 20 * i), 90);
    FillRect(b, w[0] + 4, w[1] + 64, w[2] - 4, w[3] - 4, 255, 255, 255);
    for (int32_t y = w[1] + 70; y + 18 < w[3] - 4; y += 20)
      Text(b, w[0] + 12, y, w[2] - 12, 18, rng);
  }
  // Task bar.
  FillRect(b, 0, AHeight - 40, AWidth, AHeight, 30, 30, 40);
  Text(b, 20, AHeight - 30, 600, 18, rng);
  return b;
}

TBitmap TextPicture(int32_t AWidth, int32_t AHeight) {
  TBitmap b(AWidth, AHeight);
  std::mt19937 rng(7);
  Text(b, 4, 6, AWidth - 4, AHeight - 8, rng);
  return b;
}

}  // namespace qv::bench
