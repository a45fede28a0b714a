// The pointer's shape as the pages get it: an RGBA PNG with straight alpha, and whether the
// desktop hides the pointer.

#include "capture/cursor_png.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "tests/support/strict_image_decoder.h"

namespace qv {
namespace {

TEST(CursorPng, PremultipliedPixelsComeOutStraight) {
  struct TCase {
    uint32_t Argb;  // premultiplied, as X gives it
    uint8_t R, G, B, A;
  };
  const TCase cases[] = {
      {0xFF102030, 0x10, 0x20, 0x30, 0xFF},  // opaque: as it is
      {0x80800000, 0xFF, 0x00, 0x00, 0x80},  // half-transparent pure red
      {0x80404040, 0x80, 0x80, 0x80, 0x80},  // half-transparent grey
      {0x00000000, 0x00, 0x00, 0x00, 0x00},  // transparent
      {0x01010101, 0xFF, 0xFF, 0xFF, 0x01},  // nearly transparent white
  };
  TCursorImage image;
  image.Width = static_cast<int32_t>(std::size(cases));
  image.Height = 2;
  for (int row = 0; row < 2; ++row)
    for (const TCase& c : cases) image.Argb.push_back(c.Argb);
  const std::string file = CursorPng(image);
  const test::TDecoded d = test::DecodePngRgba(file);
  ASSERT_EQ(d.Width, image.Width);
  ASSERT_EQ(d.Height, 2);
  for (int row = 0; row < 2; ++row)
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(i);
      const uint8_t* p = &d.Rgb[4 * (row * std::size(cases) + i)];
      EXPECT_EQ(p[3], cases[i].A);
      EXPECT_EQ(p[0], cases[i].R);
      EXPECT_EQ(p[1], cases[i].G);
      EXPECT_EQ(p[2], cases[i].B);
    }
}

TEST(CursorPng, EmptyOrMismatchedImagesAreRefused) {
  TCursorImage empty;
  EXPECT_THROW(CursorPng(empty), EPlatformError);
  TCursorImage short_;
  short_.Width = 2;
  short_.Height = 2;
  short_.Argb = {0xFF000000, 0xFF000000, 0xFF000000};
  EXPECT_THROW(CursorPng(short_), EPlatformError);
}

TEST(CursorPng, HiddenWhenNoPixelCanBeSeen) {
  TCursorImage image;
  image.Width = 2;
  image.Height = 1;
  image.Argb = {0x00000000, 0x00FFFFFF};  // colour without alpha shows nothing
  EXPECT_TRUE(CursorHidden(image));
  image.Argb[1] = 0x01010101;
  EXPECT_FALSE(CursorHidden(image));
}

}  // namespace
}  // namespace qv
