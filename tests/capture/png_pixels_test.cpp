// The PNG writer (row filters of its own, libdeflate for the zlib stream) against libpng's
// decoder: every kind of picture decodes to exactly its pixels, at every level.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "capture/png_encoder.h"
#include "tests/support/strict_image_decoder.h"

namespace qv::test {
namespace {

struct TPictureCase {
  const char* Name;
  int32_t Width, Height;
  // 0 flat, 1 smooth gradient, 2 noise, 3 text-like stripes
  int Kind;
};

TBitmap MakePicture(const TPictureCase& ACase) {
  TBitmap b(ACase.Width, ACase.Height);
  std::mt19937 random(7);
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x, p += 4) {
      switch (ACase.Kind) {
        case 0:
          p[0] = 40, p[1] = 90, p[2] = 200;
          break;
        case 1:
          p[0] = static_cast<uint8_t>(x * 3), p[1] = static_cast<uint8_t>(y * 5),
          p[2] = static_cast<uint8_t>(x + y);
          break;
        case 2:
          p[0] = static_cast<uint8_t>(random()), p[1] = static_cast<uint8_t>(random()),
          p[2] = static_cast<uint8_t>(random());
          break;
        default: {
          const uint8_t v = ((x / 3 + y / 7) % 4 == 0) ? 0 : 255;
          p[0] = p[1] = p[2] = v;
        }
      }
      p[3] = 0;
    }
  }
  return b;
}

TEST(PngPixels, EveryPictureDecodesToItsPixelsAtEveryLevel) {
  const TPictureCase cases[] = {{"one pixel", 1, 1, 2},    {"one row", 301, 1, 1},
                                {"one column", 1, 97, 1},  {"flat", 64, 48, 0},
                                {"gradient", 333, 111, 1}, {"noise", 129, 65, 2},
                                {"stripes", 800, 60, 3},   {"wide noise", 2000, 3, 2}};
  for (const TPictureCase& c : cases)
    for (int level : {0, 1, 6, 9}) {
      SCOPED_TRACE(std::string(c.Name) + " level " + std::to_string(level));
      const TBitmap src = MakePicture(c);
      TPngEncoder enc;
      enc.SetCompressionLevel(level);
      enc.Assign(TBitmap(src));
      std::string file;
      enc.SaveToStream(file);
      const TDecoded d = DecodePng(file);
      ASSERT_EQ(d.Width, c.Width);
      ASSERT_EQ(d.Height, c.Height);
      ASSERT_EQ(d.Components, 3);
      for (int32_t y = 0; y < c.Height; ++y)
        for (int32_t x = 0; x < c.Width; ++x) {
          const uint8_t* s = src.ScanLine(y) + 4 * x;
          const uint8_t* p = &d.Rgb[3 * (static_cast<size_t>(y) * c.Width + x)];
          ASSERT_TRUE(p[0] == s[2] && p[1] == s[1] && p[2] == s[0]) << x << "," << y;
        }
    }
}

TEST(PngPixels, FlatPicturesStaySmall) {
  // The filters and the compression must work together: a flat 1000 x 1000 picture of
  // three million bytes is a few kilobytes at level 9.
  TPngEncoder enc;
  enc.SetCompressionLevel(9);
  enc.Assign(MakePicture({"flat", 1000, 1000, 0}));
  std::string file;
  enc.SaveToStream(file);
  EXPECT_LT(file.size(), 8000u);
}

}  // namespace
}  // namespace qv::test
