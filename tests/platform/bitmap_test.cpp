#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "tests/platform/bitmap_pixels.h"

namespace qv {
namespace {

using test::Pixel32;
using test::Put32;

TEST(Bitmap, NewBitmapIsWhiteInEveryFormat) {
  struct Case {
    TPixelFormat Format;
    std::vector<uint8_t> White;
  };
  const uint8_t white8 = HalftoneIndex(255, 255, 255);
  for (const Case& c :
       {Case{TPixelFormat::pf8bit, {white8}}, Case{TPixelFormat::pf15bit, {0xFF, 0x7F}},
        Case{TPixelFormat::pf16bit, {0xFF, 0xFF}}, Case{TPixelFormat::pf24bit, {0xFF, 0xFF, 0xFF}},
        Case{TPixelFormat::pf32bit, {0xFF, 0xFF, 0xFF, 0x00}}}) {
    TBitmap b(5, 3, c.Format);
    ASSERT_EQ(static_cast<size_t>(BytesPerPixel(c.Format)), c.White.size());
    EXPECT_EQ(b.Stride(), 5 * c.White.size());
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(0,
                  std::memcmp(b.ScanLine(y) + x * c.White.size(), c.White.data(), c.White.size()))
            << static_cast<int>(c.Format) << " at " << x << "," << y;
  }
  const TPaletteEntry& e = HalftonePalette()[white8];
  EXPECT_EQ(std::make_tuple(e.Red, e.Green, e.Blue), std::make_tuple(255, 255, 255));
}

TEST(Bitmap, FillWhiteClipsToTheBitmap) {
  TBitmap b = TBitmap::Unfilled(4, 3);
  std::memset(b.Bits(), 0, b.Stride() * 3);
  b.FillWhite(TRect{2, -1, 9, 2});
  EXPECT_EQ(Pixel32(b, 1, 0), 0u);
  EXPECT_EQ(Pixel32(b, 2, 0), 0x00FFFFFFu);
  EXPECT_EQ(Pixel32(b, 3, 1), 0x00FFFFFFu);
  EXPECT_EQ(Pixel32(b, 3, 2), 0u);
}

TEST(Bitmap, NegativeSizeIsRefused) {
  EXPECT_THROW(TBitmap(-1, 4), EPlatformError);
}

TEST(Bitmap, SetSizeKeepsTopLeftAndWhitensNewPixels) {
  TBitmap b(4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) Put32(b, x, y, 0x000000 + static_cast<uint32_t>(y * 4 + x));
  b.SetSize(6, 2);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel32(b, x, y), static_cast<uint32_t>(y * 4 + x));
    for (int32_t x = 4; x < 6; ++x) EXPECT_EQ(Pixel32(b, x, y), 0x00FFFFFFu);
  }
  b.SetSize(0, 0);
  EXPECT_EQ(b.Width(), 0);
  b.SetSize(2, 2);
  EXPECT_EQ(Pixel32(b, 1, 1), 0x00FFFFFFu);
}

TEST(Bitmap, CopyRectClipsToBothBitmaps) {
  TBitmap src(4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) Put32(src, x, y, static_cast<uint32_t>(0x10 * y + x));
  TBitmap dst(3, 3);
  // The source rectangle starts outside the source and the destination overhangs dst.
  dst.CopyRect(src, TRect{-1, -1, 3, 3}, 0, 0);
  EXPECT_EQ(Pixel32(dst, 0, 0), 0x00FFFFFFu);  // came from outside the source
  EXPECT_EQ(Pixel32(dst, 1, 1), 0x00u);
  EXPECT_EQ(Pixel32(dst, 2, 2), 0x11u);
  dst.CopyRect(src, TRect{0, 0, 4, 4}, 2, -2);
  EXPECT_EQ(Pixel32(dst, 2, 0), 0x20u);
  EXPECT_EQ(Pixel32(dst, 2, 1), 0x30u);
  dst.CopyRect(src, TRect{0, 0, 4, 4}, 5, 5);  // entirely outside: nothing happens
  EXPECT_EQ(Pixel32(dst, 2, 2), 0x11u);
}

TEST(Bitmap, CopyRectConvertsBetweenFormats) {
  TBitmap src(2, 1);
  Put32(src, 0, 0, 0x00336699);  // R 0x33, G 0x66, B 0x99: all levels of the colour cube
  Put32(src, 1, 0, 0x00FF0000);
  TBitmap b24(2, 1, TPixelFormat::pf24bit);
  b24.CopyRect(src, TRect{0, 0, 2, 1}, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(b24.Bits(), b24.Bits() + 6),
            (std::vector<uint8_t>{0x99, 0x66, 0x33, 0x00, 0x00, 0xFF}));

  TBitmap b8(2, 1, TPixelFormat::pf8bit);
  b8.CopyRect(src, TRect{0, 0, 2, 1}, 0, 0);
  TBitmap back(2, 1);
  back.CopyRect(b8, TRect{0, 0, 2, 1}, 0, 0);
  EXPECT_EQ(Pixel32(back, 0, 0), 0x00336699u);
  EXPECT_EQ(Pixel32(back, 1, 0), 0x00FF0000u);

  TBitmap b16(2, 1, TPixelFormat::pf16bit), b15(2, 1, TPixelFormat::pf15bit);
  b16.CopyRect(src, TRect{0, 0, 2, 1}, 0, 0);
  b15.CopyRect(src, TRect{0, 0, 2, 1}, 0, 0);
  EXPECT_EQ(b16.Bits()[2] | b16.Bits()[3] << 8, 0xF800);
  EXPECT_EQ(b15.Bits()[2] | b15.Bits()[3] << 8, 0x7C00);
  back.CopyRect(b16, TRect{0, 0, 2, 1}, 0, 0);
  EXPECT_EQ(Pixel32(back, 1, 0), 0x00FF0000u);
}

TEST(Bitmap, HalftonePaletteIsCubePlusDistinctGrays) {
  const auto& p = HalftonePalette();
  std::set<std::tuple<int, int, int>> colours;
  for (const TPaletteEntry& e : p) colours.insert({e.Red, e.Green, e.Blue});
  EXPECT_EQ(colours.size(), 256u);
  for (int i = 216; i < 256; ++i) {
    EXPECT_EQ(p[i].Red, p[i].Green);
    EXPECT_EQ(p[i].Green, p[i].Blue);
  }
  // Nearest entry: a near-gray goes to a gray, a saturated colour to the cube.
  const TPaletteEntry& g = p[HalftoneIndex(130, 130, 131)];
  EXPECT_LE(std::abs(g.Red - 130), 4);
  EXPECT_EQ(g.Red, g.Blue);
  const TPaletteEntry& c = p[HalftoneIndex(250, 10, 60)];
  EXPECT_EQ(std::make_tuple(c.Red, c.Green, c.Blue), std::make_tuple(255, 0, 51));
}

}  // namespace
}  // namespace qv
