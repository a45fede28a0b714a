#include "platform/scripted/scripted_desktop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/scripted/recording_mouse_sink.h"
#include "tests/platform/bitmap_pixels.h"

namespace qv {
namespace {

using test::Pixel32;

TEST(ScriptedDesktop, EnumeratesTopFirstWithStatesAndStacking) {
  TScriptedDesktop d;
  TWindowId a = d.AddWindow({0, 0, 10, 10}, "A", 1);
  TWindowId b = d.AddWindow({5, 5, 20, 20}, "B", 2);
  TWindowId c = d.AddWindow({1, 1, 2, 2}, "C", 3);
  d.SetIconic(b, true);
  d.SetVisible(c, false);
  auto w = d.EnumTopWindows();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].Handle, c);
  EXPECT_FALSE(w[0].Visible);
  EXPECT_EQ(w[1].Handle, b);
  EXPECT_TRUE(w[1].Iconic);
  EXPECT_EQ(w[2].ClassName, "A");
  EXPECT_EQ(w[2].Pid, 1u);
  d.Raise(a);
  d.Lower(c);
  w = d.EnumTopWindows();
  EXPECT_EQ(w[0].Handle, a);
  EXPECT_EQ(w[2].Handle, c);
  d.Close(a);
  EXPECT_FALSE(d.GetWindowState(a).Exists);
  EXPECT_EQ(d.EnumTopWindows().size(), 2u);
}

TEST(ScriptedDesktop, CopyWritesOnlyTheClipAndMasksTheFourthByte) {
  TScriptedDesktop d(TRect{0, 0, 100, 100});
  TWindowId h = d.AddWindow({90, 10, 110, 20});  // its right half lies off the screen
  d.Fill(h, {0, 0, 20, 10}, 0xAB123456);         // fourth byte set, as X leaves it at times
  TBitmap dest(20, 10);
  TRegion clip(TRect{0, 0, 20, 5});
  ASSERT_TRUE(d.CopyWindow(h, {90, 10, 110, 20}, dest, clip));
  EXPECT_EQ(Pixel32(dest, 0, 0), 0x00123456u);
  EXPECT_EQ(Pixel32(dest, 9, 4), 0x00123456u);
  EXPECT_EQ(Pixel32(dest, 10, 0), 0x00FFFFFFu);  // off the screen: left as it was
  EXPECT_EQ(Pixel32(dest, 0, 5), 0x00FFFFFFu);   // outside the clip
  ASSERT_EQ(d.CopyCalls().size(), 1u);
  EXPECT_EQ(d.CopyCalls()[0].ClipRects, (TRectArray{{0, 0, 20, 5}}));
}

TEST(ScriptedDesktop, CopyWritesTheDesktopWhereTheWindowHasNoPixels) {
  TScriptedDesktop d(TRect{0, 0, 100, 100});
  TWindowId h = d.AddWindow({10, 10, 20, 20});
  d.Fill(h, {0, 0, 10, 10}, 0x00123456);
  TBitmap dest = TBitmap::Unfilled(10, 10);
  std::memset(dest.Bits(), 0xAA, dest.Stride() * 10);
  // Bounds of an earlier place, 5 pixels further left: the left half shows the desktop.
  ASSERT_TRUE(d.CopyWindow(h, {5, 10, 15, 20}, dest, TRegion(TRect{0, 0, 10, 10})));
  EXPECT_EQ(Pixel32(dest, 4, 3), 0x00FFFFFFu);
  EXPECT_EQ(Pixel32(dest, 5, 3), 0x00123456u);
}

TEST(ScriptedDesktop, CopiesFailForFailingAndClosedWindows) {
  TScriptedDesktop d;
  TWindowId h = d.AddWindow({0, 0, 4, 4});
  TBitmap dest(4, 4);
  TRegion clip(TRect{0, 0, 4, 4});
  d.SetCopyFails(h, true);
  EXPECT_FALSE(d.CopyWindow(h, {0, 0, 4, 4}, dest, clip));
  EXPECT_TRUE(d.GetWindowState(h).Exists);
  d.SetCopyFails(h, false);
  EXPECT_TRUE(d.CopyWindow(h, {0, 0, 4, 4}, dest, clip));
  d.Close(h);
  EXPECT_FALSE(d.CopyWindow(h, {0, 0, 4, 4}, dest, clip));
}

TEST(ScriptedDesktop, ActionAfterEnumerationRunsOnce) {
  TScriptedDesktop d;
  TWindowId h = d.AddWindow({0, 0, 4, 4});
  d.AfterNextEnumeration([&] { d.Close(h); });
  EXPECT_EQ(d.EnumTopWindows().size(), 1u);  // taken before the window closed
  EXPECT_FALSE(d.GetWindowState(h).Exists);
  EXPECT_TRUE(d.EnumTopWindows().empty());
}

TEST(ScriptedDesktop, ResizeKeepsTheTopLeftPixels) {
  TScriptedDesktop d;
  TWindowId h = d.AddWindow({10, 10, 14, 14});
  d.Fill(h, {0, 0, 4, 4}, 0x000000FF);
  d.Resize(h, 6, 3);
  d.Move(h, 0, 1);
  EXPECT_EQ(d.EnumTopWindows()[0].Rect, (TRect{0, 1, 6, 4}));
  EXPECT_EQ(Pixel32(d.Pixels(h), 3, 2), 0x000000FFu);
  EXPECT_EQ(Pixel32(d.Pixels(h), 5, 2), 0x00FFFFFFu);
}

TEST(RecordingMouseSink, KeepsEventsAndReportsItsScreen) {
  TRecordingMouseSink s(800, 600);
  s.MouseEvent(10, 20, TMouseButton::NoButton, false);
  s.MouseEvent(0, 0, TMouseButton::Left, true);
  EXPECT_EQ(s.Events(),
            (std::vector<TRecordingMouseSink::TEvent>{{10, 20, TMouseButton::NoButton, false},
                                                      {0, 0, TMouseButton::Left, true}}));
  EXPECT_EQ(s.PointerGeometry(), (TPointerGeometry{800, 600}));
}

}  // namespace
}  // namespace qv
