// The memo of encoded parts: it answers only for exactly the same pixels and settings, with
// exactly the file encoding would make, and keeps to its bound.

#include "capture/part_memo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/encode_pool.h"
#include "capture_fixture.h"
#include "platform/errors.h"

namespace qv::test {
namespace {

// Rows of "text": a pattern that differs from row to row and column to column, its place and
// its ink given by the seed.
void DrawText(TBitmap& ABitmap, const TRect& ARect, uint32_t ASeed) {
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      uint32_t v =
          ((x - ARect.Left) * 7 + (y - ARect.Top) * 13 + ASeed) % 5 == 0 ? ASeed : 0xFFFFFF;
      std::memcpy(ABitmap.ScanLine(y) + 4 * x, &v, 4);
    }
}

void SetPixel(TBitmap& ABitmap, int32_t x, int32_t y, uint32_t AValue) {
  std::memcpy(ABitmap.ScanLine(y) + 4 * x, &AValue, 4);
}

// The part as encoding it with no memo makes it.
std::unique_ptr<TImagePart> Encoded(const TBitmap& ASource, const TRect& ARect,
                                    const TPartSettings& ASettings) {
  TPartMemo none(0);
  TPartJob job(ARect, ASettings, none);
  job.Run(ASource);
  if (job.Error()) std::rethrow_exception(job.Error());
  return std::move(job.Part());
}

const TPartSettings kPng{false, 80, jf24Bit, false};
const TPartSettings kJpeg{true, 80, jf24Bit, false};

TEST(PartMemo, AnswersOnlyForTheSamePixelsAndSettings) {
  const TRect kept{10, 20, 110, 33};
  TBitmap source(200, 100);
  DrawText(source, kept, 1);

  struct TCase {
    const char* Name;
    TPartSettings Kept;     // encoded and remembered first
    TPartSettings Asked;    // then looked up with
    TRect Rect;             // where the pixels are looked up in the second bitmap
    int32_t ChangedX = -1;  // one pixel made different, relative to Rect
    bool Hit;
  };
  const TCase cases[] = {
      {"same pixels elsewhere, png", kPng, kPng, {40, 60, 140, 73}, -1, true},
      {"same pixels elsewhere, jpeg", kJpeg, kJpeg, {0, 0, 100, 13}, -1, true},
      {"one pixel differs", kPng, kPng, {40, 60, 140, 73}, 57, false},
      {"png kept, jpeg asked", kPng, kJpeg, {40, 60, 140, 73}, -1, false},
      {"jpeg quality differs", kJpeg, {true, 81, jf24Bit, false}, {40, 60, 140, 73}, -1, false},
      {"jpeg grayscale", kJpeg, {true, 80, jf24Bit, true}, {40, 60, 140, 73}, -1, false},
      {"jpeg 8-bit", kJpeg, {true, 80, jf8Bit, false}, {40, 60, 140, 73}, -1, false},
      {"png ignores the jpeg settings",
       kPng,
       {false, 30, jf8Bit, true},
       {40, 60, 140, 73},
       -1,
       true},
      {"png level differs", kPng, {false, 80, jf24Bit, false, 6}, {40, 60, 140, 73}, -1, false},
      {"jpeg ignores the png level",
       kJpeg,
       {true, 80, jf24Bit, false, 6},
       {40, 60, 140, 73},
       -1,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPartMemo memo(1 << 20);
    TPartJob first(kept, c.Kept, memo);
    first.Run(source);
    ASSERT_FALSE(first.Error());

    TBitmap other(200, 100);
    other.CopyRect(source, kept, c.Rect.Left, c.Rect.Top);
    if (c.ChangedX >= 0) SetPixel(other, c.Rect.Left + c.ChangedX, c.Rect.Top + 5, 0x123456);
    TPartJob second(c.Rect, c.Asked, memo);
    second.Run(other);
    ASSERT_FALSE(second.Error());
    EXPECT_EQ(memo.Hits(), c.Hit ? 1u : 0u);
    // Whether from the memo or not, the part is the one encoding makes.
    const auto expected = Encoded(other, c.Rect, c.Asked);
    EXPECT_EQ(second.Part()->Rect(), c.Rect);
    EXPECT_EQ(second.Part()->ImageType(), expected->ImageType());
    EXPECT_TRUE(second.Part()->Stream() == expected->Stream());
  }
}

TEST(PartMemo, SameBytesInAnotherShapeAreNoHit) {
  TBitmap source(64, 64);
  DrawText(source, {0, 0, 64, 64}, 3);
  TPartMemo memo(1 << 20);
  TPartJob wide({0, 0, 8, 2}, kPng, memo);
  wide.Run(source);
  // Two rows of 8 pixels against four rows of 4 taken from the same memory are other images.
  TBitmap narrow(4, 4);
  std::memcpy(narrow.Bits(), source.ScanLine(0), 32);
  std::memcpy(narrow.ScanLine(2), source.ScanLine(1), 32);
  TPartJob tall({0, 0, 4, 4}, kPng, memo);
  tall.Run(narrow);
  EXPECT_EQ(memo.Hits(), 0u);
}

TEST(PartMemo, KeepsToItsBoundDroppingTheLeastRecentlyUsed) {
  // Twenty different parts of 40 x 10 pixels (1,600 bytes of pixels each).
  TBitmap source(40, 200);
  std::vector<TRect> parts;
  for (int32_t i = 0; i < 20; ++i) {
    parts.push_back(TRect{0, i * 10, 40, i * 10 + 10});
    DrawText(source, parts.back(), static_cast<uint32_t>(i));
  }
  const size_t bound = 8 * 1600;  // the largest part it keeps is an eighth of it
  TPartMemo memo(bound);
  auto hit = [&](const TRect& r) {
    const uint64_t before = memo.Hits();
    TPartJob job(r, kPng, memo);
    job.Run(source);
    return memo.Hits() > before;
  };
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_FALSE(hit(parts[i]));
    EXPECT_TRUE(hit(parts[0]));  // used after every other one: never the one to go
    EXPECT_LE(memo.Bytes(), bound);
  }
  EXPECT_TRUE(hit(parts[19]));
  EXPECT_FALSE(hit(parts[1]));

  // A part larger than an eighth of the bound is never kept.
  TPartMemo small(8 * 1600 - 1);
  TPartJob big(parts[0], kPng, small);
  big.Run(source);
  EXPECT_EQ(small.Bytes(), 0u);
}

TEST(PartMemo, AFailureIsNotKept) {
  TBitmap source(1000002, 1);
  TPartMemo memo(size_t{64} << 20);
  for (int i = 0; i < 2; ++i) {
    TPartJob job({0, 0, 1000002, 1}, kPng, memo);  // wider than a PNG file may be
    job.Run(source);
    ASSERT_TRUE(job.Error());
    EXPECT_THROW(std::rethrow_exception(job.Error()), EPlatformError);
  }
  EXPECT_EQ(memo.Hits(), 0u);
  EXPECT_EQ(memo.Bytes(), 0u);
}

TEST(PartMemo, AJpegThatBecameABmpIsNotKept) {
  TBitmap source(70000, 1);  // wider than a JPEG file may be
  TPartMemo memo(size_t{64} << 20);
  for (int i = 0; i < 2; ++i) {
    TPartJob job({0, 0, 70000, 1}, kJpeg, memo);
    job.Run(source);
    ASSERT_FALSE(job.Error());
    EXPECT_EQ(job.Part()->ImageType(), "bmp");
  }
  EXPECT_EQ(memo.Hits(), 0u);
  EXPECT_EQ(memo.Bytes(), 0u);
}

using ScrollingWindow = CaptureFixture;

// Text scrolling up a window: after the first pass, every line but the new one at the bottom
// was encoded before, one line lower, and the parts are still exactly what encoding makes.
TEST_F(ScrollingWindow, LinesMovedUpAreNotEncodedAgain) {
  FManager.SetUseJpeg(false);
  constexpr int32_t kLine = 13, kLines = 12, kWidth = 300;
  TWindowId h = FDesktop.AddWindow({0, 0, kWidth, kLine * kLines});
  std::vector<uint32_t> seeds;
  for (int32_t i = 0; i < kLines; ++i) seeds.push_back(static_cast<uint32_t>(i * 11 + 1));
  auto draw = [&] {
    TBitmap& lines = FDesktop.Pixels(h);
    for (int32_t i = 0; i < kLines; ++i) {
      // Each line differs from its neighbours over its whole width; two white rows part it
      // from the next.
      const TRect r{0, i * kLine, kWidth, (i + 1) * kLine - 2};
      DrawText(lines, r, seeds[i]);
    }
  };
  draw();
  ASSERT_TRUE(FManager.Capture(false));
  for (int step = 0; step < 3; ++step) {
    seeds.erase(seeds.begin());
    seeds.push_back(static_cast<uint32_t>(1000 + step));
    draw();
    const uint64_t hitsBefore = FManager.PartMemo().Hits();
    ASSERT_TRUE(FManager.Capture(false));
    const auto& parts = Mirror(h)->DiffStreamList();
    ASSERT_FALSE(parts.empty());
    EXPECT_GE(FManager.PartMemo().Hits() - hitsBefore, parts.size() - 2);
    for (const auto& p : parts) {
      const auto expected = Encoded(FDesktop.Pixels(h), p->Rect(), kPng);
      EXPECT_TRUE(p->Stream() == expected->Stream());
    }
  }
}

}  // namespace
}  // namespace qv::test
