// Passes with drawing reports over the scripted desktop: which mirrors a pass reads again,
// and the part lists and errors of a pass whose parts are encoded on the worker pool.

#include <gtest/gtest.h>

#include "capture/encode_pool.h"
#include "capture_fixture.h"

namespace qv::test {
namespace {

// Drawing reports as the test states them.
class TScriptedDamage : public IDamageSource {
 public:
  TDamage TakeDamage() override {
    TDamage d = std::move(FNext);
    FNext = TDamage();
    return d;
  }
  int WakeDescriptor() const override { return -1; }
  bool DamagePending() override { return FNext.Everything || !FNext.Region.IsEmpty(); }
  void Drawn(const TRect& AScreenRect) {
    TRegion r(AScreenRect);
    pixman_region32_union(FNext.Region.Native(), FNext.Region.Native(), r.Native());
  }
  void LostTrack() { FNext.Everything = true; }

 private:
  TDamage FNext;
};

class DamagePass : public CaptureFixture {
 protected:
  DamagePass() { FManager.SetDamageSource(&FDamage); }
  void Drawn(const TRect& AScreenRect) override { FDamage.Drawn(AScreenRect); }
  // Copies of each window in one pass.
  std::vector<size_t> CopiesIn(bool AReset, std::initializer_list<TWindowId> AWindows) {
    FDesktop.ClearCopyCalls();
    FManager.Capture(AReset);
    std::vector<size_t> n;
    for (TWindowId h : AWindows) n.push_back(CopiesOf(h));
    return n;
  }
  TScriptedDamage FDamage;
};

TEST_F(DamagePass, OnlyWindowsDrawnIntoOrChangedAreReadAgain) {
  TWindowId low = FDesktop.AddWindow({0, 0, 200, 200});
  TWindowId high = FDesktop.AddWindow({100, 100, 300, 300});
  FDesktop.Fill(low, {0, 0, 10, 10}, kRed);
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{1, 1}));
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{0, 0}));

  // Drawn where only the high window shows: the low one is covered there.
  FDesktop.Fill(high, {10, 10, 20, 20}, kGreen);
  FDamage.Drawn({110, 110, 120, 120});
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(PartRects(high), (TRectArray{{9, 9, 20, 20}}));

  // A report that meets the visible part of a window reads it.
  FDesktop.Fill(low, {50, 50, 60, 60}, kBlue);
  FDamage.Drawn({55, 55, 56, 56});
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{1, 0}));
  EXPECT_EQ(PartRects(low), (TRectArray{{49, 49, 60, 60}}));
  EXPECT_TRUE(PartRects(high).empty());

  // Moving the high window changes the low one's region: both are read, without reports.
  FDesktop.Move(high, 150, 150);
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{1, 1}));
  // A resize, and a new screen size, read the window again as well.
  FDesktop.Resize(low, 120, 120);
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{1, 0}));
  FDesktop.SetVirtualScreen({0, 0, 700, 500});
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{1, 1}));
  // Reset reads everything; a source that lost track too.
  EXPECT_EQ(CopiesIn(true, {low, high}), (std::vector<size_t>{1, 1}));
  FDamage.LostTrack();
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{1, 1}));
  EXPECT_EQ(CopiesIn(false, {low, high}), (std::vector<size_t>{0, 0}));
}

TEST_F(DamagePass, PassedOverMirrorsLoseTheirOldPartsAndNeverStopThePass) {
  TWindowId below = FDesktop.AddWindow({100, 0, 150, 50});
  TWindowId h = FDesktop.AddWindow({0, 0, 50, 50});
  FDesktop.Fill(h, {0, 0, 5, 5}, kRed);
  EXPECT_TRUE(FManager.Capture(false));
  ASSERT_FALSE(PartRects(h).empty());
  // Nobody took the parts (a dropped pass); the next pass that passes over the mirror
  // empties its list as a capture would.
  FClock.AdvanceMs(5000);
  EXPECT_FALSE(FManager.Capture(false));
  EXPECT_TRUE(PartRects(h).empty());
  // That pass ran through the top-most mirror and renewed the full-pass stamp.
  FClock.AdvanceMs(10);
  EXPECT_TRUE(StopsAtForeground(h, below));
}

TEST_F(DamagePass, FailedCopyOrFailedPassLeavesTheMirrorToBeReadAgain) {
  TWindowId h = FDesktop.AddWindow({0, 0, 50, 50});
  FDesktop.SetCopyFails(h, true);
  EXPECT_EQ(CopiesIn(false, {h}), (std::vector<size_t>{1}));
  FDesktop.SetCopyFails(h, false);
  FDesktop.Fill(h, {0, 0, 5, 5}, kRed);
  EXPECT_EQ(CopiesIn(false, {h}), (std::vector<size_t>{1}));
  EXPECT_FALSE(PartRects(h).empty());

  FDesktop.Fill(h, {20, 20, 25, 25}, kBlue);
  FDamage.Drawn({20, 20, 25, 25});
  FManager.SetJpgQuality(0);
  EXPECT_THROW(FManager.Capture(false), ERangeError);
  FManager.SetJpgQuality(80);
  EXPECT_EQ(CopiesIn(false, {h}), (std::vector<size_t>{1}));
  EXPECT_EQ(PartRects(h), (TRectArray{{19, 19, 25, 25}}));
}

class ParallelPass : public CaptureFixture {
 protected:
  ParallelPass() : CaptureFixture(TRect{0, 0, 1000010, 40}) {}
};

TEST_F(ParallelPass, PngFailureKeepsEarlierMirrorsAndLeavesLaterOnesUntouched) {
  FManager.SetUseJpeg(false);
  TWindowId bottom = FDesktop.AddWindow({0, 20, 40, 40});
  FDesktop.Fill(bottom, {0, 0, 10, 10}, kGreen);
  ASSERT_TRUE(FManager.Capture(false));
  ASSERT_EQ(PartRects(bottom).size(), 1u);

  TWindowId wide = FDesktop.AddWindow({0, 0, 1000002, 2});  // wider than PNG files may be
  TWindowId top = FDesktop.AddWindow({100, 10, 140, 20});
  FDesktop.Fill(wide, {0, 0, 1000002, 2}, kBlue);
  FDesktop.Fill(top, {0, 0, 40, 10}, kRed);
  FDesktop.Fill(bottom, {20, 0, 30, 10}, kRed);
  FDesktop.ClearCopyCalls();
  EXPECT_THROW(FManager.Capture(false), EPlatformError);
  // The mirror above the failing one is complete, its reference updated.
  ASSERT_EQ(PartRects(top).size(), 1u);
  EXPECT_EQ(Pixel(Mirror(top)->Image(), 5, 5), kRed);
  // The failing mirror holds its part, its reference does not.
  ASSERT_EQ(Mirror(wide)->DiffStreamList().size(), 1u);
  EXPECT_EQ(Pixel(Mirror(wide)->Image(), 3, 1), 0x00FFFFFFu);
  // The pass ended there: the mirror below still holds the parts of the pass before and
  // its reference does not know the new red block.
  EXPECT_EQ(PartRects(bottom), (TRectArray{{0, 0, 10, 10}}));
  EXPECT_EQ(Pixel(Mirror(bottom)->Image(), 25, 5), 0x00FFFFFFu);
}

TEST_F(ParallelPass, ManyPartsKeepTheirOrderAndPixels) {
  FManager.SetUseJpeg(false);
  TWindowId h = FDesktop.AddWindow({0, 0, 400, 40});
  // One changed block per row band, lowest first, with a different colour in each.
  auto colour = [](int32_t y) { return (0x00102030u * static_cast<uint32_t>(y + 1)) & 0xFFFFFFu; };
  for (int32_t y = 0; y < 40; y += 4) FDesktop.Fill(h, {y, y, y + 50, y + 2}, colour(y));
  ASSERT_TRUE(FManager.Capture(false));
  const auto& parts = Mirror(h)->DiffStreamList();
  ASSERT_EQ(parts.size(), 10u);
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    EXPECT_GT(parts[i]->Rect().Top, parts[i + 1]->Rect().Top);
  for (int32_t y = 0; y < 40; y += 4) EXPECT_EQ(Pixel(Mirror(h)->Image(), y + 1, y), colour(y));
  EXPECT_GE(FManager.EncodePool().ThreadCount(), 1u);
}

}  // namespace
}  // namespace qv::test
