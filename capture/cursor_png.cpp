#include "capture/cursor_png.h"

#include <algorithm>
#include <vector>

#include "capture/png_chunks.h"
#include "platform/errors.h"

namespace qv {

namespace {

uint8_t Straight(uint32_t AColour, uint32_t AAlpha) {
  return static_cast<uint8_t>(std::min<uint32_t>(255, (AColour * 255 + AAlpha / 2) / AAlpha));
}

}  // namespace

bool CursorHidden(const TCursorImage& AImage) {
  return std::all_of(AImage.Argb.begin(), AImage.Argb.end(),
                     [](uint32_t p) { return (p >> 24) == 0; });
}

std::string CursorPng(const TCursorImage& AImage) {
  const size_t w = static_cast<size_t>(std::max(AImage.Width, 0));
  const size_t h = static_cast<size_t>(std::max(AImage.Height, 0));
  if (w == 0 || h == 0 || AImage.Argb.size() != w * h)
    throw EPlatformError("PNG: the cursor image is empty");
  // Unfiltered rows: cursors are a few thousand pixels.
  std::vector<uint8_t> raw((4 * w + 1) * h);
  uint8_t* out = raw.data();
  for (size_t y = 0; y < h; ++y) {
    *out++ = 0;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = AImage.Argb[y * w + x];
      const uint32_t a = p >> 24;
      out[0] = a ? Straight((p >> 16) & 0xff, a) : 0;
      out[1] = a ? Straight((p >> 8) & 0xff, a) : 0;
      out[2] = a ? Straight(p & 0xff, a) : 0;
      out[3] = static_cast<uint8_t>(a);
      out += 4;
    }
  }
  return PngFile(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 6, raw, 9);
}

}  // namespace qv
