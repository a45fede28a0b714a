// The capture pass over the scripted desktop: enumeration, reconciliation, the foreground
// stop, the filters and the settings.

#include "capture/mirror_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "capture_fixture.h"

namespace qv::test {
namespace {

using MirrorManager = CaptureFixture;

TEST_F(MirrorManager, StartsWithItsDefaults) {
  EXPECT_TRUE(FManager.WinList().empty());
  EXPECT_TRUE(FManager.UseJpeg());
  EXPECT_FALSE(FManager.EmbeddedImage());
  EXPECT_FALSE(FManager.UseCanvas());
  EXPECT_EQ(FManager.JpgQuality(), 80);
  EXPECT_EQ(FManager.JpgPixelFormat(), jf24Bit);
  EXPECT_FALSE(FManager.JpgGrayscale());
  EXPECT_FALSE(FManager.Capture(false));  // no window at all
  // The full-pass stamp starts at the manager's making.
  TWindowId below = FDesktop.AddWindow({0, 0, 50, 50});
  TWindowId fg = FDesktop.AddWindow({100, 0, 150, 50});
  FClock.AdvanceMs(999);
  EXPECT_TRUE(StopsAtForeground(fg, below));
}

TEST_F(MirrorManager, SettingsAreStoredAsGiven) {
  FManager.SetUseJpeg(false);
  FManager.SetEmbeddedImage(true);
  FManager.SetUseCanvas(true);
  FManager.SetJpgQuality(-7);
  FManager.SetJpgPixelFormat(static_cast<TJPEGPixelFormat>(9));
  FManager.SetJpgGrayscale(true);
  EXPECT_FALSE(FManager.UseJpeg());
  EXPECT_TRUE(FManager.EmbeddedImage());
  EXPECT_TRUE(FManager.UseCanvas());
  EXPECT_EQ(FManager.JpgQuality(), -7);
  EXPECT_EQ(FManager.JpgPixelFormat(), 9);
  EXPECT_TRUE(FManager.JpgGrayscale());
}

TEST_F(MirrorManager, MirrorsCarryStackingIndexAndVisibleRegion) {
  TWindowId bottom = FDesktop.AddWindow({0, 0, 300, 300}, "A", 7);
  TWindowId middle = FDesktop.AddWindow({100, 100, 200, 200});
  TWindowId top = FDesktop.AddWindow({150, 0, 250, 150});
  FManager.Capture(false);
  ASSERT_EQ(FManager.WinList().size(), 3u);
  EXPECT_EQ(FManager.WinList()[0]->Handle(), bottom);
  EXPECT_EQ(FManager.WinList()[2]->Handle(), top);
  EXPECT_EQ(Mirror(bottom)->zIndex(), 1);
  EXPECT_EQ(Mirror(middle)->zIndex(), 2);
  EXPECT_EQ(Mirror(top)->zIndex(), 3);
  EXPECT_EQ(Mirror(bottom)->ProcessId(), 7);
  EXPECT_EQ(Mirror(bottom)->BoundsRect(), (TRect{0, 0, 300, 300}));
  EXPECT_EQ(Mirror(middle)->Id(), std::to_string(middle));
  // The middle window loses its top-right corner to the top window, in window coordinates.
  EXPECT_EQ(Mirror(middle)->Region()->Rects(), (TRectArray{{0, 0, 50, 50}, {0, 50, 100, 100}}));
  EXPECT_EQ(Mirror(top)->Region()->Rects(), (TRectArray{{0, 0, 100, 150}}));
  TRegion expected(TRect{0, 0, 300, 300});
  expected.Subtract(TRect{100, 100, 200, 200});
  expected.Subtract(TRect{150, 0, 250, 150});
  EXPECT_EQ(*Mirror(bottom)->Region(), expected);

  FDesktop.Raise(bottom);
  FManager.Capture(false);
  EXPECT_EQ(FManager.WinList()[2]->Handle(), bottom);
  EXPECT_EQ(Mirror(bottom)->zIndex(), 3);
  EXPECT_EQ(Mirror(top)->zIndex(), 2);
  EXPECT_TRUE(Mirror(middle)->Region()->IsEmpty());
}

TEST_F(MirrorManager, RegionsAndWhatTheyUncoverFollowTheLayoutPassAfterPass) {
  TWindowId bottom = FDesktop.AddWindow({0, 0, 200, 100});
  TWindowId top = FDesktop.AddWindow({150, 0, 250, 50});
  TRegion covered(TRect{0, 0, 200, 100});
  covered.Subtract(TRect{150, 0, 200, 50});
  struct TStep {
    std::string What;
    std::function<void()> Change;
    TRegion Region;        // of the bottom window
    TRegion NewlyVisible;  // of the bottom window
  };
  TRegion afterMove(TRect{0, 0, 200, 100});
  afterMove.Subtract(TRect{150, 50, 200, 100});
  TRegion uncovered(TRect{150, 0, 200, 50});
  uncovered.Subtract(TRect{150, 50, 200, 100});
  const std::vector<TStep> steps = {
      {"first pass", [] {}, covered, covered},
      {"nothing moved", [] {}, covered, TRegion()},
      {"nothing moved again", [] {}, covered, TRegion()},
      {"the top window moved down", [&] { FDesktop.Move(top, 150, 50); }, afterMove, uncovered},
      {"still", [] {}, afterMove, TRegion()},
      {"the top window went", [&] { FDesktop.Close(top); }, TRegion(TRect{0, 0, 200, 100}),
       TRegion(TRect{150, 50, 200, 100})},
  };
  for (const TStep& step : steps) {
    step.Change();
    FManager.Capture(false);
    const TWindowMirror& m = *Mirror(bottom);
    EXPECT_EQ(*m.Region(), step.Region) << step.What;
    EXPECT_EQ(m.NewlyVisible(), step.NewlyVisible) << step.What;
  }
}

TEST_F(MirrorManager, OnlyVisibleWindowsOnTheDesktopAreEnumerated) {
  TWindowId hidden = FDesktop.AddWindow({0, 0, 100, 100});
  FDesktop.SetVisible(hidden, false);
  TWindowId iconic = FDesktop.AddWindow({0, 0, 100, 100});
  FDesktop.SetIconic(iconic, true);
  TWindowId touching = FDesktop.AddWindow({800, 0, 900, 100});  // shares only an edge
  TWindowId partly = FDesktop.AddWindow({790, -50, 900, 100});
  FManager.Capture(false);
  EXPECT_EQ(Mirror(hidden), nullptr);
  EXPECT_EQ(Mirror(iconic), nullptr);
  EXPECT_EQ(Mirror(touching), nullptr);
  EXPECT_NE(Mirror(partly), nullptr);
}

TEST_F(MirrorManager, MinimisedWindowStopsCoveringAndIsRemovedWhenInactive) {
  TWindowId below = FDesktop.AddWindow({0, 0, 100, 100});
  TWindowId above = FDesktop.AddWindow({0, 0, 100, 100});
  FManager.Capture(false);
  EXPECT_TRUE(Mirror(below)->Region()->IsEmpty());
  FDesktop.SetIconic(above, true);
  FDesktop.ClearCopyCalls();
  FManager.Capture(false);
  EXPECT_EQ(Mirror(below)->Region()->Rects(), (TRectArray{{0, 0, 100, 100}}));
  EXPECT_FALSE(Active(above));
  EXPECT_EQ(CopiesOf(above), 0u);  // inactive: skipped
  FManager.RemoveInactiveMirrors();
  EXPECT_EQ(Mirror(above), nullptr);
  ASSERT_EQ(FManager.WinList().size(), 1u);
  // Back again: a new mirror with a blank reference.
  FDesktop.SetIconic(above, false);
  FManager.Capture(false);
  EXPECT_EQ(Mirror(above)->Image().Width(), 100);
}

TEST_F(MirrorManager, NewWindowMinimisedDuringReconciliationGetsNoMirror) {
  TWindowId h = FDesktop.AddWindow({0, 0, 100, 100});
  FDesktop.AfterNextEnumeration([&] { FDesktop.SetIconic(h, true); });
  FManager.Capture(false);
  EXPECT_EQ(Mirror(h), nullptr);
}

TEST_F(MirrorManager, StaleMirrorsKeepTheirBoundsIndexAndRegion) {
  TWindowId offside = FDesktop.AddWindow({10, 10, 60, 60});
  TWindowId closed = FDesktop.AddWindow({200, 200, 260, 260});
  FDesktop.Fill(offside, {0, 0, 50, 50}, kRed);
  FManager.Capture(false);
  const int32_t closedIndex = Mirror(closed)->zIndex();
  FDesktop.Move(offside, 2000, 2000);  // off the desktop: not enumerated, still active
  FDesktop.Close(closed);
  FDesktop.AddWindow({300, 300, 310, 310});
  FDesktop.ClearCopyCalls();
  FManager.Capture(false);
  EXPECT_EQ(Mirror(offside)->BoundsRect(), (TRect{10, 10, 60, 60}));
  EXPECT_TRUE(Active(offside));
  EXPECT_EQ(CopiesOf(offside), 1u);
  EXPECT_EQ(Mirror(closed)->zIndex(), closedIndex);
  EXPECT_FALSE(Active(closed));
  FManager.RemoveInactiveMirrors();
  EXPECT_EQ(Mirror(closed), nullptr);
  EXPECT_NE(Mirror(offside), nullptr);
}

TEST_F(MirrorManager, IgnoredClassesFollowTheSubstringRule) {
  struct Case {
    const char* Name;
    bool Ignored;
  };
  for (const Case& c : {Case{"SysShadow", true}, Case{"DimmedWindowClass", true}, Case{"", true},
                        Case{"Shadow", true}, Case{"Class", true}, Case{"WindowClass", true},
                        Case{"SysShadowX", false}, Case{"DimmedWindowClassic", false},
                        Case{"sysshadow", false}, Case{"XTerm", false}})
    EXPECT_EQ(TMirrorList::IsIgnoredWindowClass(c.Name, "SysShadow;DimmedWindowClass;"), c.Ignored)
        << c.Name;
}

TEST_F(MirrorManager, NoClassIsIgnoredOnThisPlatform) {
  // The list every desktop has unless it names its own, the X11 desktop's among them.
  EXPECT_EQ(static_cast<IDesktop&>(FDesktop).IDesktop::IgnoredWindowClasses(), "");
  TWindowId shadow = FDesktop.AddWindow({0, 0, 10, 10}, "SysShadow");
  TWindowId nameless = FDesktop.AddWindow({20, 0, 30, 10}, "");
  FManager.Capture(false);
  EXPECT_NE(Mirror(shadow), nullptr);
  EXPECT_NE(Mirror(nameless), nullptr);
}

TEST_F(MirrorManager, IgnoredWindowsAreNeitherMirroredNorCovering) {
  FDesktop.SetIgnoredWindowClasses("SysShadow;DimmedWindowClass;");
  TWindowId below = FDesktop.AddWindow({0, 0, 100, 100}, "XTerm");
  TWindowId shadow = FDesktop.AddWindow({0, 0, 100, 100}, "SysShadow");
  // Class names are cut to 254 characters before the test.
  TWindowId longName = FDesktop.AddWindow({0, 0, 10, 10}, std::string(254, 'x') + "SysShadow");
  FManager.Capture(false);
  EXPECT_EQ(Mirror(shadow), nullptr);
  EXPECT_NE(Mirror(longName), nullptr);
  EXPECT_EQ(Mirror(below)->Region()->RectCount(), 2);
}

TEST_F(MirrorManager, ProcessFilterRules) {
  EXPECT_TRUE(FManager.HasProcessId(123));
  FManager.AddProcessId(0);
  EXPECT_TRUE(FManager.HasProcessId(123));
  FManager.AddProcessId(5);  // already passed by the 0: nothing changes
  FManager.DelProcessId(0);
  EXPECT_TRUE(FManager.HasProcessId(6)) << "the filter should be empty again";

  for (int32_t p : {7, 9, 7}) FManager.AddProcessId(p);  // the second 7 is already passed
  FManager.DelProcessId(7);
  EXPECT_FALSE(FManager.HasProcessId(7));
  EXPECT_TRUE(FManager.HasProcessId(9));
  FManager.DelProcessId(7);  // nothing left to remove
  EXPECT_TRUE(FManager.HasProcessId(9));
  EXPECT_FALSE(FManager.HasProcessId(123));
}

TEST_F(MirrorManager, DelProcessIdKeepsTheOtherEntries) {
  FManager.AddProcessId(7);
  FManager.AddProcessId(9);
  FManager.DelProcessId(7);
  FManager.AddProcessId(7);
  FManager.AddProcessId(123);
  FManager.DelProcessId(9);
  EXPECT_TRUE(FManager.HasProcessId(7));
  EXPECT_TRUE(FManager.HasProcessId(123));
  EXPECT_FALSE(FManager.HasProcessId(9));
}

TEST_F(MirrorManager, ProcessFilterChoosesWhichWindowsAreCaptured) {
  TWindowId mine = FDesktop.AddWindow({0, 0, 50, 50}, "A", 123);
  TWindowId other = FDesktop.AddWindow({100, 0, 150, 50}, "A", 456);
  FDesktop.Fill(mine, {0, 0, 50, 50}, kRed);
  FDesktop.Fill(other, {0, 0, 50, 50}, kRed);
  FManager.AddProcessId(123);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_FALSE(PartRects(mine).empty());
  EXPECT_EQ(CopiesOf(other), 0u);
  EXPECT_TRUE(PartRects(other).empty());
}

TEST_F(MirrorManager, ResetReportsEveryWindowAgainWithoutForegroundStop) {
  TWindowId below = FDesktop.AddWindow({0, 0, 50, 50});
  TWindowId fg = FDesktop.AddWindow({100, 0, 150, 50});
  FDesktop.Fill(below, {0, 0, 10, 10}, kRed);
  FDesktop.Fill(fg, {0, 0, 10, 10}, kRed);
  FDesktop.SetForeground(fg);
  FManager.Capture(true);
  EXPECT_FALSE(PartRects(below).empty());
  EXPECT_FALSE(PartRects(fg).empty());
  FManager.Capture(false);
  EXPECT_TRUE(FManager.Capture(true));
  EXPECT_EQ(PartRects(below), (TRectArray{{0, 0, 10, 10}}));
  EXPECT_EQ(PartRects(fg), (TRectArray{{0, 0, 10, 10}}));
}

class ForegroundStop : public CaptureFixture {
 protected:
  void Change(TWindowId h) { FDesktop.Fill(h, {0, 0, 10, 10}, FColour++); }
  uint32_t FColour = 1;
};

TEST_F(ForegroundStop, ChangingTopMostForegroundStopsPassesForUpToOneSecond) {
  TWindowId below = FDesktop.AddWindow({0, 0, 50, 50});
  TWindowId fg = FDesktop.AddWindow({100, 0, 150, 50});
  FDesktop.SetForeground(fg);
  Change(fg);
  Change(below);
  FClock.AdvanceMs(400);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(CopiesOf(below), 0u);  // the pass ended right after the foreground window

  // 999 ms since the stamp of the manager's making: the stop did not renew it.
  FClock.AdvanceMs(599);
  Change(fg);
  FManager.Capture(false);
  EXPECT_EQ(CopiesOf(below), 0u);

  FClock.AdvanceMs(1);  // 1000 ms: one pass runs through and renews the stamp
  Change(fg);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(CopiesOf(below), 1u);
  EXPECT_FALSE(PartRects(below).empty());

  // Renewed just now: the next changing pass stops again.
  FClock.AdvanceMs(10);
  Change(fg);
  FManager.Capture(false);
  EXPECT_EQ(CopiesOf(below), 1u);
}

TEST_F(ForegroundStop, UnchangedForegroundLetsThePassGoOn) {
  TWindowId below = FDesktop.AddWindow({0, 0, 50, 50});
  TWindowId fg = FDesktop.AddWindow({100, 0, 150, 50});
  FDesktop.SetForeground(fg);
  FManager.Capture(true);
  FClock.AdvanceMs(10);
  Change(below);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_FALSE(PartRects(below).empty());
  EXPECT_TRUE(PartRects(fg).empty());
  FClock.AdvanceMs(10);
  EXPECT_TRUE(StopsAtForeground(fg, below));  // the pass renewed the stamp
}

TEST_F(ForegroundStop, WindowsAboveTheForegroundRenewTheStampFirst) {
  TWindowId below = FDesktop.AddWindow({0, 0, 50, 50});
  TWindowId fg = FDesktop.AddWindow({100, 0, 150, 50});
  TWindowId onTop = FDesktop.AddWindow({200, 0, 250, 50});
  FDesktop.SetForeground(fg);
  FManager.Capture(true);
  for (int i = 0; i < 3; ++i) {
    FClock.AdvanceMs(2000);
    Change(fg);
    Change(below);
    FDesktop.ClearCopyCalls();
    EXPECT_TRUE(FManager.Capture(false));
    EXPECT_EQ(CopiesOf(onTop), 1u);
    // Two seconds after the previous pass, yet it stops: the stamp was renewed at the
    // top-most window, before the foreground window's change was found.
    EXPECT_EQ(CopiesOf(below), 0u);
  }
  // A change above the foreground window stops the pass there too.
  FClock.AdvanceMs(2000);
  Change(onTop);
  FDesktop.ClearCopyCalls();
  FManager.Capture(false);
  EXPECT_EQ(CopiesOf(fg), 1u);
  EXPECT_EQ(CopiesOf(below), 0u);
}

TEST_F(ForegroundStop, SkippedTopMostMirrorDoesNotRenewTheStamp) {
  TWindowId below = FDesktop.AddWindow({0, 0, 50, 50}, "A", 1);
  TWindowId fg = FDesktop.AddWindow({100, 0, 150, 50}, "A", 1);
  FDesktop.AddWindow({200, 0, 250, 50}, "A", 2);
  FDesktop.SetForeground(fg);
  FManager.AddProcessId(1);  // the top-most window is filtered out
  FClock.AdvanceMs(5000);
  FManager.Capture(false);
  FClock.AdvanceMs(10);
  EXPECT_FALSE(StopsAtForeground(fg, below));  // still the stamp of 5010 ms ago
}

class RegionLimit : public CaptureFixture {
 protected:
  // A wide window under AHoles small windows in one row: its region has AHoles + 3 rects.
  TWindowId Stage(int AHoles) {
    TWindowId big = FDesktop.AddWindow({0, 0, 600, 40});
    FDesktop.Fill(big, {0, 0, 600, 40}, kRed);
    for (int i = 0; i < AHoles; ++i) FDesktop.AddWindow({2 + 4 * i, 10, 4 + 4 * i, 12});
    return big;
  }
};

TEST_F(RegionLimit, A126RectangleRegionIsCaptured) {
  TWindowId big = Stage(123);
  EXPECT_TRUE(FManager.Capture(false));
  EXPECT_EQ(Mirror(big)->Region()->RectCount(), 126);
  EXPECT_FALSE(PartRects(big).empty());
}

// Regions of any size are captured whole: the background under a desktop full of windows
// has hundreds of rectangles, and a pass that gave up on them left viewers without a picture.
TEST_F(RegionLimit, RegionsOfManyRectanglesAreCapturedWhole) {
  TWindowId big = Stage(140);
  TWindowId top = FDesktop.AddWindow({700, 0, 750, 50});
  FDesktop.Fill(top, {0, 0, 50, 50}, kBlue);
  EXPECT_TRUE(FManager.Capture(false));
  const TRegion& region = *Mirror(big)->Region();
  EXPECT_EQ(region.RectCount(), 143);
  for (const TRect& r : region.Rects())
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x)
        ASSERT_EQ(Pixel(Mirror(big)->Image(), x, y), kRed) << x << "," << y;
  EXPECT_EQ(PartRects(top), (TRectArray{{0, 0, 50, 50}}));
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A change of the window list is news for the browsers even when no pixel changed: two
// white windows side by side on an empty desktop, so no action uncovers anything.
TEST_F(MirrorManager, WindowListChangesAreReportedWithoutParts) {
  struct TCase {
    const char* Name;
    std::function<void(TScriptedDesktop&, TWindowId, TWindowId)> Act;
  };
  const TCase cases[] = {
      {"move", [](TScriptedDesktop& d, TWindowId a, TWindowId) { d.Move(a, 500, 500); }},
      {"resize", [](TScriptedDesktop& d, TWindowId a, TWindowId) { d.Resize(a, 50, 50); }},
      {"restack", [](TScriptedDesktop& d, TWindowId a, TWindowId) { d.Raise(a); }},
      {"close", [](TScriptedDesktop& d, TWindowId, TWindowId b) { d.Close(b); }},
      {"minimise", [](TScriptedDesktop& d, TWindowId a, TWindowId) { d.SetIconic(a, true); }},
      {"hide", [](TScriptedDesktop& d, TWindowId a, TWindowId) { d.SetVisible(a, false); }},
      {"new white window",
       [](TScriptedDesktop& d, TWindowId, TWindowId) {
         d.AddWindow({900, 0, 950, 50});
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedDesktop desktop;
    TManualClock clock;
    TMirrorManager manager(desktop, clock);
    const TWindowId a = desktop.AddWindow({0, 0, 100, 100});
    const TWindowId b = desktop.AddWindow({200, 0, 300, 100});
    EXPECT_TRUE(manager.Capture(false));  // the first pass finds two windows
    EXPECT_FALSE(manager.Capture(false));
    c.Act(desktop, a, b);
    EXPECT_TRUE(manager.Capture(false));
    for (const auto& m : manager.WinList()) EXPECT_TRUE(m->DiffStreamList().empty());
    EXPECT_FALSE(manager.Capture(false));
  }
}

}  // namespace
}  // namespace qv::test
