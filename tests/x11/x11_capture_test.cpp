// The capture engine over a real desktop: Xvfb with openbox, windows of the test window
// program and a real xterm, captured through TX11Desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "capture/mirror_manager.h"
#include "platform/clock.h"
#include "platform/x11/x11_desktop.h"
#include "tests/support/root_pixels.h"
#include "tests/support/strict_image_decoder.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

using test::RectOf;
using test::TFrameInfo;
using test::TTestWindowClient;
using test::TXvfbServer;

class X11CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FServer = std::make_unique<TXvfbServer>(test::TXvfbOptions{1024, 768, true});
  }
  static void TearDownTestSuite() { FServer.reset(); }

  void SetUp() override {
    FWin = std::make_unique<TTestWindowClient>(FServer->DisplayName());
    FDesktop = std::make_unique<TX11Desktop>(FServer->DisplayName().c_str());
  }
  void TearDown() override {
    FManager.reset();
    FDesktop.reset();
    FWin.reset();
  }
  TMirrorManager& Manager() {
    if (!FManager) {
      FManager = std::make_unique<TMirrorManager>(*FDesktop, TSystemClock::Instance());
      FManager->SetUseJpeg(false);
    }
    return *FManager;
  }
  // Passes until one finds nothing new: the window manager repaints frames (focus, titles)
  // on its own time after a window opens.
  void Settle() {
    for (int i = 0; i < 200 && Manager().Capture(false); ++i) {
    }
    ASSERT_FALSE(Manager().Capture(false));
  }
  const TWindowMirror* MirrorOf(TWindowId AHandle) {
    for (const auto& m : Manager().WinList())
      if (m->Handle() == AHandle) return m.get();
    return nullptr;
  }
  // Mirrors holding parts after the latest pass.
  std::vector<const TWindowMirror*> Changed() {
    std::vector<const TWindowMirror*> out;
    for (const auto& m : Manager().WinList())
      if (!m->DiffStreamList().empty()) out.push_back(m.get());
    return out;
  }

  static std::unique_ptr<TXvfbServer> FServer;
  std::unique_ptr<TTestWindowClient> FWin;
  std::unique_ptr<TX11Desktop> FDesktop;
  std::unique_ptr<TMirrorManager> FManager;
};
std::unique_ptr<TXvfbServer> X11CaptureTest::FServer;

TEST_F(X11CaptureTest, FirstPassListsEveryWindowWithItsStackingAndRectangle) {
  FWin->Open("a", 40, 40, 300, 200, "ff0000");
  FWin->Open("b", 200, 120, 300, 200, "00ff00");
  pid_t term = FServer->StartClient({"xterm", "-geometry", "40x10+450+300"});
  ASSERT_NE(test::WaitForClientWindow(FServer->DisplayName(), "XTerm"), 0u);
  FWin->Open("c", 600, 50, 200, 150, "0000ff");
  const TFrameInfo fa = FWin->Frame("a"), fb = FWin->Frame("b"), fc = FWin->Frame("c");

  ASSERT_TRUE(Manager().Capture(false));
  // Every window on show has a mirror, in the desktop's own stacking order.
  std::vector<TTopWindow> shown;
  for (const auto& w : FDesktop->EnumTopWindows())
    if (w.Visible && !w.Iconic && !IntersectRect(w.Rect, {0, 0, 1024, 768}).IsEmpty())
      shown.push_back(w);
  const auto& list = Manager().WinList();
  ASSERT_EQ(list.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    const TWindowMirror& m = *list[list.size() - 1 - i];  // the list is bottom first
    EXPECT_EQ(m.Handle(), shown[i].Handle);
    EXPECT_EQ(m.BoundsRect(), shown[i].Rect);
    EXPECT_EQ(m.zIndex(), static_cast<int32_t>(shown.size() - i));
  }
  const TWindowMirror* ma = MirrorOf(fa.TopLevel);
  const TWindowMirror* mb = MirrorOf(fb.TopLevel);
  const TWindowMirror* mc = MirrorOf(fc.TopLevel);
  ASSERT_TRUE(ma && mb && mc);
  EXPECT_EQ(ma->BoundsRect(), RectOf(fa));
  EXPECT_EQ(mc->BoundsRect(), RectOf(fc));
  EXPECT_LT(ma->zIndex(), mb->zIndex());
  EXPECT_LT(mb->zIndex(), mc->zIndex());
  bool xtermSeen = false;
  for (const auto& w : shown) xtermSeen = xtermSeen || w.ClassName == "XTerm";
  EXPECT_TRUE(xtermSeen);
  FServer->StopClient(term);
}

TEST_F(X11CaptureTest, RecolouredSquareIsOnePartGrownByOnePixelLeftAndTop) {
  uint32_t client = FWin->Open("sq", 100, 100, 300, 200, "ffffff");
  FWin->Do("gradient sq");
  const TFrameInfo f = FWin->Frame("sq");
  int cx, cy;
  ASSERT_TRUE(test::WindowOrigin(FServer->DisplayName(), client, cx, cy));
  Settle();

  FWin->Do("fill sq 50 60 10 10 00ff00");
  ASSERT_TRUE(Manager().Capture(false));
  auto changed = Changed();
  ASSERT_EQ(changed.size(), 1u);
  ASSERT_EQ(changed[0]->Handle(), f.TopLevel);
  ASSERT_EQ(changed[0]->DiffStreamList().size(), 1u);
  const TImagePart& part = *changed[0]->DiffStreamList()[0];
  const int32_t left = cx - f.X + 50, top = cy - f.Y + 60;
  EXPECT_EQ(part.Rect(), (TRect{left - 1, top - 1, left + 10, top + 10}));
  EXPECT_EQ(part.ImageType(), "png");
}

TEST_F(X11CaptureTest, PngPartDecodesToTheScreensPixels) {
  FWin->Open("png", 150, 150, 260, 180, "ffffff");
  FWin->Do("gradient png");
  FWin->Do("text png 20 40 Quorvel capture");
  const TFrameInfo f = FWin->Frame("png");
  ASSERT_TRUE(test::WaitForStillScreen(FServer->DisplayName(), 1024, 768));
  ASSERT_TRUE(Manager().Capture(true));
  const TWindowMirror* m = MirrorOf(f.TopLevel);
  ASSERT_NE(m, nullptr);
  ASSERT_FALSE(m->DiffStreamList().empty());
  for (const auto& part : m->DiffStreamList()) {
    const TRect& r = part->Rect();
    const test::TDecoded image = test::DecodePng(part->Stream());
    ASSERT_EQ(image.Width, r.Width());
    ASSERT_EQ(image.Height, r.Height());
    const std::vector<uint8_t>& rgb = image.Rgb;
    auto screen = test::GrabRootPixels(FServer->DisplayName(), f.X + r.Left, f.Y + r.Top, r.Width(),
                                       r.Height());
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * r.Width() + x) * 3];
        ASSERT_EQ(static_cast<uint32_t>((p[0] << 16) | (p[1] << 8) | p[2]), screen.At(x, y))
            << "part " << r.Left << "," << r.Top << " pixel " << x << "," << y;
      }
  }
}

TEST_F(X11CaptureTest, CoveringAndUncoveringChangesTheRegion) {
  FWin->Open("under", 100, 100, 300, 200, "ff0000");
  FWin->Open("over", 250, 150, 200, 150, "0000ff");
  const TFrameInfo fu = FWin->Frame("under"), fo = FWin->Frame("over");
  Settle();
  const TWindowMirror* mu = MirrorOf(fu.TopLevel);
  ASSERT_NE(mu, nullptr);
  const TRect whole{0, 0, fu.Width, fu.Height};
  const TRect covered = IntersectRect(
      TRect{fo.X - fu.X, fo.Y - fu.Y, fo.X - fu.X + fo.Width, fo.Y - fu.Y + fo.Height}, whole);
  ASSERT_FALSE(covered.IsEmpty());
  TRegion expected(whole);
  expected.Subtract(covered);
  ASSERT_TRUE(mu->Region().has_value());
  EXPECT_TRUE(*mu->Region() == expected);

  FWin->Do("move over 600 450");
  ASSERT_TRUE(Manager().Capture(false));
  EXPECT_TRUE(*mu->Region() == TRegion(whole));
  // The area that was covered was never sent; now it is.
  TRegion missing(covered);
  for (const auto& part : mu->DiffStreamList()) missing.Subtract(part->Rect());
  EXPECT_TRUE(missing.IsEmpty());
}

TEST_F(X11CaptureTest, MinimisedWindowIsSkippedAndInactive) {
  FWin->Open("low", 100, 100, 300, 200, "ff0000");
  FWin->Open("top", 150, 150, 200, 100, "00ffff");
  const TFrameInfo fl = FWin->Frame("low"), ft = FWin->Frame("top");
  Settle();
  const TWindowMirror* ml = MirrorOf(fl.TopLevel);
  const TWindowMirror* mt = MirrorOf(ft.TopLevel);
  ASSERT_TRUE(ml && mt);
  EXPECT_FALSE(*ml->Region() == TRegion(TRect{0, 0, fl.Width, fl.Height}));
  EXPECT_TRUE(TWindowMirror::Active(FDesktop->GetWindowState(mt->Handle())));

  FWin->Do("iconify top");
  Manager().Capture(false);
  EXPECT_FALSE(TWindowMirror::Active(FDesktop->GetWindowState(mt->Handle())));
  EXPECT_TRUE(mt->DiffStreamList().empty());
  // It no longer hides the window below it.
  EXPECT_TRUE(*ml->Region() == TRegion(TRect{0, 0, fl.Width, fl.Height}));
  Manager().RemoveInactiveMirrors();
  EXPECT_EQ(MirrorOf(ft.TopLevel), nullptr);
  EXPECT_NE(MirrorOf(fl.TopLevel), nullptr);
}

}  // namespace
}  // namespace qv
