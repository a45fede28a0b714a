// GetChangedRects on random bitmap pairs against a naive pixel-by-pixel reference: every
// differing pixel of the examined rectangle lies in a result rectangle, no two rectangles
// overlap, and the result is exactly the reference's blocks (runs of differing rows, each the
// bounding box of its differing pixels grown by one at the left and top, lowest first).
//
// Input: sizes, pixel formats and the examined rectangle in the first bytes, then the old
// pixels and the changes made to them for the new bitmap.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/changed_rects.h"
#include "fuzz_check.h"

namespace {

constexpr qv::TPixelFormat kFormats[] = {qv::TPixelFormat::pf32bit, qv::TPixelFormat::pf24bit,
                                         qv::TPixelFormat::pf16bit, qv::TPixelFormat::pf15bit,
                                         qv::TPixelFormat::pf8bit};
constexpr int kBytes[] = {4, 3, 2, 2, 1};

bool Differs(const qv::TBitmap& a, const qv::TBitmap& b, int x, int y, int bpp) {
  for (int k = 0; k < bpp; ++k)
    if (a.ScanLine(y)[x * bpp + k] != b.ScanLine(y)[x * bpp + k]) return true;
  return false;
}

std::vector<qv::TRect> Reference(const qv::TBitmap& a, const qv::TBitmap& b, qv::TRect r, int bpp) {
  std::vector<qv::TRect> out;
  bool open = false;
  for (int y = r.Bottom - 1; y >= r.Top; --y) {
    int lo = r.Right, hi = -1;
    for (int x = r.Left; x < r.Right; ++x) {
      if (Differs(a, b, x, y, bpp)) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    if (hi < 0) {
      open = false;
      continue;
    }
    if (!open) out.push_back({lo - 1, y - 1, hi + 1, y + 1});
    open = true;
    qv::TRect& block = out.back();
    block.Left = std::min(block.Left, lo - 1);
    block.Right = std::max(block.Right, hi + 1);
    block.Top = y - 1;
  }
  return out;
}

bool Overlap(const qv::TRect& a, const qv::TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

std::string Show(const std::vector<qv::TRect>& v) {
  std::string s;
  for (const qv::TRect& r : v)
    s += "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
         std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  FuzzedDataProvider in(AData, ASize);
  const int w = in.ConsumeIntegralInRange(0, 48), h = in.ConsumeIntegralInRange(0, 48);
  const int f = in.ConsumeIntegralInRange(0, 4);
  const bool sameShape = in.ConsumeIntegralInRange(0, 15) != 0;
  const int w2 = sameShape ? w : in.ConsumeIntegralInRange(0, 48);
  const int h2 = sameShape ? h : in.ConsumeIntegralInRange(0, 48);
  const int f2 = sameShape ? f : in.ConsumeIntegralInRange(0, 4);
  qv::TRect r;
  r.Left = in.ConsumeIntegralInRange(0, w);
  r.Right = in.ConsumeIntegralInRange(r.Left, w);
  r.Top = in.ConsumeIntegralInRange(0, h);
  r.Bottom = in.ConsumeIntegralInRange(r.Top, h);

  qv::TBitmap a(w, h, kFormats[f]);
  const int bpp = kBytes[f];
  // Old pixels: a few colours, so that runs of equal pixels are common.
  const std::vector<uint8_t> palette = in.ConsumeBytes<uint8_t>(4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * bpp; ++x)
      a.ScanLine(y)[x] = palette.empty() ? 0xFF : palette[(x / bpp + y) % palette.size()];
  qv::TBitmap b(w2, h2, kFormats[f2]);
  if (sameShape && w > 0)
    for (int y = 0; y < h; ++y)
      std::memcpy(b.ScanLine(y), a.ScanLine(y), static_cast<size_t>(w * bpp));
  // Changes: (pixel index, byte of the pixel, new value); one byte alone also counts.
  while (sameShape && w > 0 && h > 0 && in.remaining_bytes() >= 3) {
    const int at = in.ConsumeIntegralInRange(0, w * h - 1);
    const int k = in.ConsumeIntegralInRange(0, bpp - 1);
    b.ScanLine(at / w)[(at % w) * bpp + k] = in.ConsumeIntegral<uint8_t>();
  }

  const qv::TRectArray got = qv::GetChangedRects(a, b, r);
  if (!sameShape && (w != w2 || h != h2 || f != f2)) {
    QV_FUZZ_CHECK(got.size() == 1 && got[0] == (qv::TRect{0, 0, w, h}), "different bitmaps give %s",
                  Show(got).c_str());
    return 0;
  }
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      if (!Differs(a, b, x, y, bpp)) continue;
      bool covered = false;
      for (const qv::TRect& c : got)
        covered = covered || (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom);
      QV_FUZZ_CHECK(covered, "pixel (%d,%d) differs but %s misses it", x, y, Show(got).c_str());
    }
  }
  for (size_t i = 0; i < got.size(); ++i)
    for (size_t j = i + 1; j < got.size(); ++j)
      QV_FUZZ_CHECK(!Overlap(got[i], got[j]), "rectangles overlap: %s", Show(got).c_str());
  const std::vector<qv::TRect> want = Reference(a, b, r, bpp);
  QV_FUZZ_CHECK(got == want, "%s, reference %s", Show(got).c_str(), Show(want).c_str());
  return 0;
}
