#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "capture/bitmap_copy.h"
#include "capture/bmp_writer.h"
#include "capture/jpeg_encoder.h"
#include "capture/png_encoder.h"
#include "tests/support/strict_image_decoder.h"

namespace qv {
namespace {

uint32_t U32be(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[k])); };
  return b(i) << 24 | b(i + 1) << 16 | b(i + 2) << 8 | b(i + 3);
}

uint32_t U32le(const std::string& s, size_t i) {
  uint32_t v;
  std::memcpy(&v, s.data() + i, 4);
  return v;
}

// A 32-bit picture with a distinct colour in every pixel and a non-zero fourth byte.
TBitmap Picture(int32_t w, int32_t h) {
  TBitmap b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = b.ScanLine(y) + 4 * x;
      p[0] = static_cast<uint8_t>(x * 7), p[1] = static_cast<uint8_t>(y * 11);
      p[2] = static_cast<uint8_t>(x + y), p[3] = 0x5A;
    }
  return b;
}

TBitmap Flat(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  TBitmap bm(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bm.ScanLine(y) + 4 * x;
      p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
    }
  return bm;
}

TEST(BitmapCopy, CopiesTheRectangleInTheAskedFormat) {
  TBitmap src = Picture(10, 8);
  TBitmap c = CopyBitmapRect(src, TRect{2, 3, 6, 5}, TPixelFormat::pf24bit);
  ASSERT_EQ(c.PixelFormat(), TPixelFormat::pf24bit);
  ASSERT_EQ(c.Width(), 4);
  ASSERT_EQ(c.Height(), 2);
  EXPECT_EQ(0, std::memcmp(c.ScanLine(1) + 3, src.ScanLine(4) + 4 * 3, 3));
  TBitmap w = CreateBitmap(3, 2, TPixelFormat::pf32bit);
  EXPECT_EQ(U32le(std::string(reinterpret_cast<const char*>(w.Bits()), 24), 20), 0x00FFFFFFu);
}

TEST(PngEncoder, WritesOnlyIhdrIdatIendAsEightBitRgbAtLevelNine) {
  TBitmap src = Picture(60, 40);
  const TRect r{5, 7, 55, 37};
  TPngEncoder enc;
  EncodePngPart(enc, src, r);
  EXPECT_EQ(enc.CompressionLevel(), 9);
  std::string file;
  enc.SaveToStream(file);
  ASSERT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto chunks = test::PngChunks(file);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front(), "IHDR");
  EXPECT_EQ(chunks.back(), "IEND");
  for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");
  EXPECT_EQ(U32be(file, 16), 50u);
  EXPECT_EQ(U32be(file, 20), 30u);
  EXPECT_EQ(file.substr(24, 5), std::string("\x08\x02\x00\x00\x00", 5));
  // The zlib header of the image data names the maximum compression level.
  EXPECT_EQ(static_cast<uint8_t>(file[42]) >> 6, 3);

  test::TDecoded d = test::DecodePng(file);
  ASSERT_EQ(d.Width, 50);
  ASSERT_EQ(d.Height, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      const uint8_t* s = src.ScanLine(r.Top + y) + 4 * (r.Left + x);
      const uint8_t* p = &d.Rgb[3 * (y * 50 + x)];
      ASSERT_EQ(p[0], s[2]);
      ASSERT_EQ(p[1], s[1]);
      ASSERT_EQ(p[2], s[0]);
    }
}

TEST(PngEncoder, FailureRaisesAndAppendsNothing) {
  TPngEncoder enc;
  enc.Assign(TBitmap(1000001, 1));  // wider than the PNG library accepts
  std::string file = "kept";
  EXPECT_THROW(enc.SaveToStream(file), EPlatformError);
  EXPECT_EQ(file, "kept");
}

struct TJpegCase {
  TJPEGPixelFormat Format;
  bool Grayscale;
  int Components;
};

TEST(JpegEncoder, WritesBaselineJfifWithTheAskedComponents) {
  TBitmap src = Flat(64, 48, 40, 90, 200);
  for (const TJpegCase& c : {TJpegCase{jf24Bit, false, 3}, TJpegCase{jf8Bit, false, 3},
                             TJpegCase{jf24Bit, true, 1}, TJpegCase{jf8Bit, true, 1}}) {
    TJpegEncoder enc;
    enc.SetCompressionQuality(95);
    enc.SetPixelFormat(c.Format);
    enc.SetGrayscale(c.Grayscale);
    EncodeJpegPart(enc, src, TRect{4, 4, 36, 20});
    std::string file;
    enc.SaveToStream(file);
    auto m = test::JpegMarkers(file);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], 0xD8);
    EXPECT_EQ(m[1], 0xE0);  // JFIF
    EXPECT_NE(std::find(m.begin(), m.end(), 0xC0), m.end()) << "baseline frame";
    EXPECT_EQ(std::find(m.begin(), m.end(), 0xC2), m.end()) << "not progressive";
    test::TDecoded d = test::DecodeJpeg(file);
    EXPECT_EQ(d.Width, 32);
    EXPECT_EQ(d.Height, 16);
    ASSERT_EQ(d.Components, c.Components);
    if (c.Components == 3) {
      // The 8-bit path reduces the colour to the halftone palette's (51, 102, 204).
      const int expected[3] = {c.Format == jf8Bit ? 51 : 40, c.Format == jf8Bit ? 102 : 90,
                               c.Format == jf8Bit ? 204 : 200};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.Rgb[3 * (8 * 32 + 16) + k], expected[k], 3);
    }
  }
}

TEST(JpegEncoder, EncodesExactlyTheGivenRectangle) {
  TBitmap src = Flat(64, 32, 255, 255, 255);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 20; ++x) std::memset(src.ScanLine(y) + 4 * x, 0, 3);  // black left
  for (TJPEGPixelFormat f : {jf24Bit, jf8Bit}) {
    TJpegEncoder enc;
    enc.SetCompressionQuality(100);
    enc.SetPixelFormat(f);
    EncodeJpegPart(enc, src, TRect{16, 8, 48, 24});  // 4 black columns, then white
    std::string file;
    enc.SaveToStream(file);
    test::TDecoded d = test::DecodeJpeg(file);
    ASSERT_EQ(d.Width, 32);
    ASSERT_EQ(d.Height, 16);
    for (int32_t y = 0; y < 16; ++y) {
      EXPECT_LT(d.Rgb[3 * (y * 32 + 1)], 40) << y;
      EXPECT_GT(d.Rgb[3 * (y * 32 + 10)], 215) << y;
    }
  }
}

TEST(JpegEncoder, LowerQualityMakesSmallerFiles) {
  TBitmap src = Picture(64, 64);
  auto size = [&](int q) {
    TJpegEncoder enc;
    enc.SetCompressionQuality(q);
    EncodeJpegPart(enc, src, TRect{0, 0, 64, 64});
    std::string file;
    enc.SaveToStream(file);
    return file.size();
  };
  EXPECT_LT(size(10), size(50));
  EXPECT_LT(size(50), size(100));
}

TEST(JpegEncoder, CompressionFailureRaisesWithNothingWritten) {
  TJpegEncoder enc;
  enc.SetCompressionQuality(80);
  const TBitmap wide(65501, 2);  // beyond what a JPEG file can hold
  EncodeJpegPart(enc, wide, TRect{0, 0, 65501, 2});
  std::string file;
  EXPECT_THROW(enc.SaveToStream(file), EPlatformError);
  EXPECT_TRUE(file.empty());
}

TEST(BmpWriter, WritesHeadersAndBottomUpRows) {
  TBitmap b = Picture(3, 2);
  std::string file;
  SaveBitmapToStream(b, file);
  ASSERT_EQ(file.size(), 54u + 3 * 2 * 4);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(U32le(file, 2), file.size());
  EXPECT_EQ(U32le(file, 10), 54u);
  EXPECT_EQ(U32le(file, 14), 40u);
  EXPECT_EQ(U32le(file, 18), 3u);
  EXPECT_EQ(U32le(file, 22), 2u);
  EXPECT_EQ(U32le(file, 26), 1u | 32u << 16);  // one plane, 32 bits per pixel
  EXPECT_EQ(U32le(file, 30), 0u);              // no compression
  EXPECT_EQ(0, std::memcmp(file.data() + 54, b.ScanLine(1), 12));
  EXPECT_EQ(0, std::memcmp(file.data() + 66, b.ScanLine(0), 12));
}

}  // namespace
}  // namespace qv
