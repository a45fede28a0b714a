// One window through the capture pass: what its parts hold and what its reference keeps.

#include "capture/window_mirror.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "tests/support/strict_image_decoder.h"

namespace qv::test {
namespace {

using WindowMirror = CaptureFixture;

// Decodes every part of the mirror and checks it against the window's own pixels.
void ExpectPartsShowWindow(TWindowMirror& AMirror, TScriptedDesktop& ADesktop) {
  for (const auto& p : AMirror.DiffStreamList()) {
    ASSERT_EQ(p->ImageType(), "png");
    TDecoded d = DecodePng(p->Stream());
    ASSERT_EQ(d.Width, p->Rect().Width());
    ASSERT_EQ(d.Height, p->Rect().Height());
    const TBitmap& win = ADesktop.Pixels(AMirror.Handle());
    for (int32_t y = 0; y < d.Height; ++y)
      for (int32_t x = 0; x < d.Width; ++x) {
        const uint8_t* s = win.ScanLine(p->Rect().Top + y) + 4 * (p->Rect().Left + x);
        const uint8_t* q = &d.Rgb[3 * (y * d.Width + x)];
        ASSERT_EQ(q[0], s[2]);
        ASSERT_EQ(q[1], s[1]);
        ASSERT_EQ(q[2], s[0]);
      }
  }
}

TEST_F(WindowMirror, FirstPassReportsWhatDiffersFromWhiteThenNothing) {
  FManager.SetUseJpeg(false);
  TWindowId h = FDesktop.AddWindow({50, 40, 150, 120});
  FDesktop.Fill(h, {20, 30, 30, 40}, kRed);
  FDesktop.SetPixel(h, 0, 0, kBlue);
  FDesktop.SetPixel(h, 99, 79, 0xFFFFFFFF);  // white with a fourth byte: white
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(PartRects(h), (TRectArray{{19, 29, 30, 40}, {0, 0, 1, 1}}));
  ExpectPartsShowWindow(*Mirror(h), FDesktop);
  EXPECT_EQ(Pixel(Mirror(h)->Image(), 25, 35), kRed);
  EXPECT_FALSE(FManager.Capture(false));
  EXPECT_TRUE(PartRects(h).empty());
}

TEST_F(WindowMirror, JpegSettingMakesJpegParts) {
  TWindowId h = FDesktop.AddWindow({0, 0, 64, 64});
  FDesktop.Fill(h, {8, 8, 40, 40}, kGreen);
  FManager.SetJpgGrayscale(true);
  ASSERT_TRUE(FManager.Capture(false));
  ASSERT_EQ(Mirror(h)->DiffStreamList().size(), 1u);
  const TImagePart& p = *Mirror(h)->DiffStreamList()[0];
  EXPECT_EQ(p.ImageType(), "jpeg");
  TDecoded d = DecodeJpeg(p.Stream());
  EXPECT_EQ(d.Components, 1);
  EXPECT_EQ(d.Width, 33);
}

TEST_F(WindowMirror, MoveWithoutResizeYieldsNothing) {
  TWindowId h = FDesktop.AddWindow({10, 10, 110, 60});
  FDesktop.Fill(h, {0, 0, 50, 50}, kRed);
  FManager.Capture(false);
  FClock.AdvanceMs(5000);
  FDesktop.Move(h, 300, 200);
  // The move itself is a change for the browsers (the window's place), but no pixels.
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_TRUE(Mirror(h)->DiffStreamList().empty());
  EXPECT_FALSE(FManager.Capture(false));
  EXPECT_EQ(Mirror(h)->BoundsRect(), (TRect{300, 200, 400, 250}));
}

TEST_F(WindowMirror, ResizeKeepsTheTopLeftReference) {
  FManager.SetUseJpeg(false);
  TWindowId h = FDesktop.AddWindow({0, 0, 100, 50});
  FDesktop.Fill(h, {0, 0, 100, 50}, kBlue);
  FManager.Capture(false);
  // 100 new white columns on the right: white equals the blank reference there.
  FDesktop.Resize(h, 200, 50);
  EXPECT_TRUE(FManager.Capture(false));  // the new size is news for the browsers...
  EXPECT_TRUE(PartRects(h).empty());     // ...its pixels are not
  EXPECT_EQ(Pixel(Mirror(h)->Image(), 99, 49), kBlue);
  EXPECT_EQ(Pixel(Mirror(h)->Image(), 100, 0), 0x00FFFFFFu);
  FDesktop.Fill(h, {150, 10, 160, 20}, kRed);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(PartRects(h), (TRectArray{{149, 9, 160, 20}}));
  // Shrinking keeps what remains; growing back makes the lost area white again.
  FDesktop.Resize(h, 50, 50);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_TRUE(PartRects(h).empty());
  FDesktop.Resize(h, 100, 50);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_TRUE(PartRects(h).empty());
  FDesktop.Fill(h, {0, 0, 100, 50}, kBlue);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(PartRects(h), (TRectArray{{49, 0, 100, 50}}));
}

TEST_F(WindowMirror, FullyCoveredWindowYieldsNothing) {
  TWindowId below = FDesktop.AddWindow({100, 100, 200, 200});
  FDesktop.Fill(below, {0, 0, 100, 100}, kRed);
  FDesktop.AddWindow({50, 50, 250, 250});
  FManager.Capture(false);
  EXPECT_TRUE(PartRects(below).empty());
  EXPECT_TRUE(Mirror(below)->Region()->IsEmpty());
  EXPECT_FALSE(CaptureMirror(*Mirror(below), false));
}

TEST_F(WindowMirror, CoveredAreaIsLeftOutUntilUncovered) {
  FManager.SetUseJpeg(false);
  TWindowId below = FDesktop.AddWindow({0, 0, 100, 100});
  FDesktop.Fill(below, {0, 0, 100, 100}, kRed);
  TWindowId cover = FDesktop.AddWindow({0, 50, 100, 100});
  FManager.Capture(false);
  // Only the uncovered top half is read and sent (the part's margin row is the window's top).
  EXPECT_EQ(PartRects(below), (TRectArray{{0, 0, 100, 50}}));
  EXPECT_EQ(FDesktop.CopyCalls().back().ClipRects, (TRectArray{{0, 0, 100, 50}}));
  EXPECT_EQ(Pixel(Mirror(below)->Image(), 10, 60), 0x00FFFFFFu);
  FDesktop.Close(cover);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(PartRects(below), (TRectArray{{0, 49, 100, 100}}));
  ExpectPartsShowWindow(*Mirror(below), FDesktop);
}

TEST_F(WindowMirror, MarginIntoTheCoveredAreaCarriesWhite) {
  FManager.SetUseJpeg(false);
  TWindowId below = FDesktop.AddWindow({0, 0, 100, 100});
  FDesktop.Fill(below, {0, 0, 100, 100}, kRed);
  FDesktop.AddWindow({0, 0, 50, 100});  // covers the left half
  FManager.Capture(false);
  ASSERT_EQ(PartRects(below), (TRectArray{{49, 0, 100, 100}}));
  TDecoded d = DecodePng(Mirror(below)->DiffStreamList()[0]->Stream());
  for (int32_t y = 0; y < 100; ++y) {
    ASSERT_EQ(d.Rgb[3 * (y * 51)], 255);  // column 49: not read, white
    ASSERT_EQ(d.Rgb[3 * (y * 51) + 1], 255);
    ASSERT_EQ(d.Rgb[3 * (y * 51) + 4], 0);  // column 50: red
  }
  EXPECT_EQ(Pixel(Mirror(below)->Image(), 49, 10), 0x00FFFFFFu);
  EXPECT_EQ(Pixel(Mirror(below)->Image(), 50, 10), kRed);
}

TEST_F(WindowMirror, PixelsOffTheScreenStayWhite) {
  FManager.SetUseJpeg(false);
  TWindowId h = FDesktop.AddWindow({700, 500, 900, 700});  // reaches past 800 x 600
  FDesktop.Fill(h, {0, 0, 200, 200}, kGreen);
  FManager.Capture(false);
  EXPECT_EQ(PartRects(h), (TRectArray{{0, 0, 100, 100}}));
  EXPECT_EQ(Pixel(Mirror(h)->Image(), 150, 150), 0x00FFFFFFu);
}

TEST_F(WindowMirror, ResetSendsTheWholePictureAgain) {
  FManager.SetUseJpeg(false);
  TWindowId h = FDesktop.AddWindow({0, 0, 40, 40});
  FDesktop.Fill(h, {10, 10, 20, 20}, kGreen);
  FManager.Capture(false);
  ASSERT_FALSE(FManager.Capture(false));
  EXPECT_TRUE(FManager.Capture(true));
  EXPECT_EQ(PartRects(h), (TRectArray{{9, 9, 20, 20}}));
}

TEST_F(WindowMirror, FailedCopyKeepsTheReferenceEvenWithReset) {
  TWindowId h = FDesktop.AddWindow({0, 0, 40, 40});
  FDesktop.Fill(h, {10, 10, 20, 20}, kGreen);
  FManager.Capture(false);
  FDesktop.SetCopyFails(h, true);
  EXPECT_FALSE(FManager.Capture(true));
  EXPECT_EQ(Pixel(Mirror(h)->Image(), 15, 15), kGreen);
  FDesktop.SetCopyFails(h, false);
  EXPECT_FALSE(FManager.Capture(false));
}

TEST_F(WindowMirror, WindowVanishingAfterEnumerationYieldsNoParts) {
  TWindowId h = FDesktop.AddWindow({0, 0, 40, 40});
  FDesktop.Fill(h, {0, 0, 40, 40}, kRed);
  FDesktop.AfterNextEnumeration([&] { FDesktop.Close(h); });
  FManager.Capture(false);  // reports the window list's change, with no pixels
  ASSERT_NE(Mirror(h), nullptr);
  EXPECT_TRUE(PartRects(h).empty());
  EXPECT_FALSE(Active(h));
}

TEST_F(WindowMirror, EmptyBoundsYieldNothing) {
  TWindowId h = FDesktop.AddWindow({10, 10, 60, 50});
  FDesktop.Fill(h, {0, 0, 50, 40}, kRed);
  FManager.Capture(false);
  // Minimised between enumeration and reconciliation: the mirror gets empty bounds.
  FDesktop.AfterNextEnumeration([&] { FDesktop.SetIconic(h, true); });
  FManager.Capture(false);
  EXPECT_EQ(Mirror(h)->BoundsRect(), TRect{});
  EXPECT_EQ(Mirror(h)->Image().Width(), 0);
  FDesktop.SetIconic(h, false);
  FDesktop.ClearCopyCalls();
  EXPECT_FALSE(CaptureMirror(*Mirror(h), true));
  EXPECT_EQ(CopiesOf(h), 0u);
  EXPECT_TRUE(PartRects(h).empty());
}

TEST_F(WindowMirror, QualityOutOfRangeEndsThePassWithRangeError) {
  TWindowId h = FDesktop.AddWindow({0, 0, 40, 40});
  FDesktop.Fill(h, {0, 0, 10, 10}, kRed);
  for (int32_t q : {0, 101, -5}) {
    FManager.SetJpgQuality(q);
    try {
      FManager.Capture(false);
      ADD_FAILURE() << "no error for quality " << q;
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), "Range check error");
      EXPECT_EQ(e.ClassName(), "ERangeError");
    }
    EXPECT_TRUE(PartRects(h).empty());
  }
  // No pass with PNG parts cares about the quality; a valid one makes JPEG parts again.
  FManager.SetJpgQuality(1);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(Mirror(h)->DiffStreamList().at(0)->ImageType(), "jpeg");
}

class WideScreen : public CaptureFixture {
 protected:
  WideScreen() : CaptureFixture(TRect{0, 0, 1000010, 10}) {}
};

TEST_F(WideScreen, JpegFailureFallsBackToBmp) {
  TWindowId h = FDesktop.AddWindow({0, 0, 65502, 3});  // wider than a JPEG file may be
  FDesktop.Fill(h, {1, 1, 65502, 3}, kRed);
  ASSERT_TRUE(FManager.Capture(false));
  ASSERT_EQ(Mirror(h)->DiffStreamList().size(), 1u);
  const TImagePart& p = *Mirror(h)->DiffStreamList()[0];
  EXPECT_EQ(p.Rect(), (TRect{0, 0, 65502, 3}));
  EXPECT_EQ(p.ImageType(), "bmp");
  ASSERT_EQ(p.Stream().size(), 54u + 65502u * 3 * 4);
  EXPECT_EQ(p.Stream().substr(0, 2), "BM");
  // Bottom row first: the first pixel written is red, the last of the top row white.
  EXPECT_EQ(p.Stream().substr(54 + 4, 4), std::string("\x00\x00\xFF\x00", 4));
  EXPECT_EQ(p.Stream().substr(p.Stream().size() - 4), std::string("\xFF\xFF\xFF\x00", 4));
}

TEST_F(WideScreen, PngFailureEndsThePassAndKeepsTheReference) {
  FManager.SetUseJpeg(false);
  TWindowId h = FDesktop.AddWindow({0, 0, 1000002, 2});  // wider than the PNG library accepts
  FDesktop.Fill(h, {0, 0, 1000002, 2}, kBlue);
  EXPECT_THROW(FManager.Capture(false), EPlatformError);
  ASSERT_EQ(Mirror(h)->DiffStreamList().size(), 1u);
  EXPECT_EQ(Mirror(h)->DiffStreamList()[0]->ImageType(), "png");
  EXPECT_EQ(Pixel(Mirror(h)->Image(), 5, 1), 0x00FFFFFFu);
}

}  // namespace
}  // namespace qv::test
