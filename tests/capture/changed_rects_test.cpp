#include "capture/changed_rects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rect_print.h"

namespace qv {
namespace {

struct TPoint {
  int32_t X, Y;
};

// Flips the first byte of each listed pixel (or, with AByte, that byte) in a copy of a white
// 40 x 20 bitmap.
TBitmap Changed(const TBitmap& AOld, const std::vector<TPoint>& APixels, int AByte = 0) {
  TBitmap b = AOld;
  const int bpp = BytesPerPixel(b.PixelFormat());
  for (const TPoint& p : APixels) b.ScanLine(p.Y)[p.X * bpp + AByte] ^= 0x01;
  return b;
}

struct TCase {
  std::string Name;
  std::vector<TPoint> Pixels;
  TRect R;
  TRectArray Expected;
};

TEST(GetChangedRects, EdgeCases) {
  const TRect all{0, 0, 40, 20};
  std::vector<TPoint> rows10to12and15;
  for (int32_t y : {10, 11, 12, 15}) rows10to12and15.push_back({3 + y, y});
  const std::vector<TCase> cases = {
      {"identical", {}, all, {}},
      {"one pixel", {{8, 9}}, all, {{7, 8, 9, 10}}},
      {"two pixels in one row", {{5, 7}, {20, 7}}, all, {{4, 6, 21, 8}}},
      {"a block over two rows", {{30, 10}, {12, 11}}, all, {{11, 9, 31, 12}}},
      {"two blocks, lowest first", rows10to12and15, all, {{17, 14, 19, 16}, {12, 9, 16, 13}}},
      {"top-left pixel", {{0, 0}}, all, {{-1, -1, 1, 1}}},
      {"bottom-right pixel", {{39, 19}}, all, {{38, 18, 40, 20}}},
      {"zero width", {{8, 9}}, {8, 0, 8, 20}, {}},
      {"zero height", {{8, 9}}, {0, 9, 40, 9}, {}},
      {"change outside R", {{8, 9}}, {10, 0, 40, 20}, {}},
      {"only R is searched", {{2, 5}, {30, 5}}, {10, 0, 40, 20}, {{29, 4, 31, 6}}},
      {"left edge found after right edge", {{25, 4}, {35, 5}, {15, 6}}, all, {{14, 3, 36, 7}}},
  };
  const TBitmap old(40, 20);
  for (const TCase& c : cases)
    EXPECT_EQ(GetChangedRects(old, Changed(old, c.Pixels), c.R), c.Expected) << c.Name;
}

TEST(GetChangedRects, FourthByteCounts) {
  const TBitmap old(40, 20);
  EXPECT_EQ(GetChangedRects(old, Changed(old, {{6, 6}}, 3), TRect{0, 0, 40, 20}),
            (TRectArray{{5, 5, 7, 7}}));
}

TEST(GetChangedRects, DifferentSizeOrFormatGivesTheWholeOldBitmap) {
  const TBitmap old(40, 20);
  for (const TRect& r : {TRect{0, 0, 40, 20}, TRect{5, 5, 6, 6}, TRect{}}) {
    EXPECT_EQ(GetChangedRects(old, TBitmap(41, 20), r), (TRectArray{{0, 0, 40, 20}}));
    EXPECT_EQ(GetChangedRects(old, TBitmap(40, 19), r), (TRectArray{{0, 0, 40, 20}}));
    EXPECT_EQ(GetChangedRects(old, TBitmap(40, 20, TPixelFormat::pf24bit), r),
              (TRectArray{{0, 0, 40, 20}}));
  }
}

TEST(GetChangedRects, EveryPixelFormatComparesWholePixels) {
  for (TPixelFormat pf : {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                          TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    const TBitmap old(40, 20, pf);
    const int last = BytesPerPixel(pf) - 1;
    // The last byte of pixel 9 differs: found as pixel 9, not as a neighbour.
    EXPECT_EQ(GetChangedRects(old, Changed(old, {{9, 3}, {30, 4}}, last), TRect{0, 0, 40, 20}),
              (TRectArray{{8, 2, 31, 5}}))
        << static_cast<int>(pf);
    EXPECT_TRUE(GetChangedRects(old, old, TRect{0, 0, 40, 20}).empty());
  }
}

// The rule itself, pixel by pixel: runs of changed rows, lowest first, each as wide as the
// changes in its rows and a pixel more to the left and at the top.
TRectArray BruteForce(const TBitmap& AOld, const TBitmap& ANew, const TRect& R) {
  const size_t bpp = BytesPerPixel(AOld.PixelFormat());
  TRectArray out;
  bool open = false;
  for (int32_t y = R.Bottom - 1; y >= R.Top; --y) {
    int32_t left = R.Right, right = R.Left - 1;
    for (int32_t x = R.Left; x < R.Right; ++x)
      if (std::memcmp(AOld.ScanLine(y) + x * bpp, ANew.ScanLine(y) + x * bpp, bpp) != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (right < left) {
      open = false;
      continue;
    }
    if (!open) out.push_back({left - 1, y - 1, right + 1, y + 1});
    open = true;
    TRect& b = out.back();
    b = {std::min(b.Left, left - 1), y - 1, std::max(b.Right, right + 1), b.Bottom};
  }
  return out;
}

TEST(GetChangedRects, AgreesWithThePixelRuleOnRandomChanges) {
  // Rectangles and changes at every alignment to the eight bytes the search compares at once.
  std::mt19937 random(19);
  for (TPixelFormat pf : {TPixelFormat::pf8bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                          TPixelFormat::pf32bit}) {
    const int bpp = BytesPerPixel(pf);
    const TBitmap old(67, 23, pf);
    for (int trial = 0; trial < 300; ++trial) {
      TBitmap changed = old;
      const int count = static_cast<int>(random() % 6);
      for (int i = 0; i < count; ++i) {
        const int32_t x = static_cast<int32_t>(random() % 67),
                      y = static_cast<int32_t>(random() % 23);
        changed.ScanLine(y)[x * bpp + static_cast<int>(random() % bpp)] ^= 0x80;
      }
      const int32_t left = static_cast<int32_t>(random() % 30),
                    top = static_cast<int32_t>(random() % 10);
      const TRect r{left, top, left + 1 + static_cast<int32_t>(random() % (67 - left)),
                    top + 1 + static_cast<int32_t>(random() % (23 - top))};
      ASSERT_EQ(GetChangedRects(old, changed, r), BruteForce(old, changed, r))
          << static_cast<int>(pf) << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace qv
