// TX11Desktop against real X servers: Xvfb with openbox (frames, focus, iconify through a
// window manager) and plain Xvfb (focus and pointer without one), with windows of the test
// window program and a real xterm.

#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "input/mouse_event.h"
#include "platform/errors.h"
#include "platform/x11/x11_key_sink.h"
#include "platform/x11/x11_mouse_sink.h"
#include "tests/support/root_pixels.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

using test::RectOf;
using test::TFrameInfo;
using test::TTestWindowClient;
using test::TXvfbServer;

// The enumerated windows among AHandles, in enumeration order.
std::vector<TTopWindow> Only(const std::vector<TTopWindow>& AAll,
                             const std::vector<TWindowId>& AHandles) {
  std::vector<TTopWindow> out;
  for (const auto& w : AAll)
    if (std::find(AHandles.begin(), AHandles.end(), w.Handle) != AHandles.end()) out.push_back(w);
  return out;
}

const TTopWindow* Find(const std::vector<TTopWindow>& AAll, TWindowId AHandle) {
  for (const auto& w : AAll)
    if (w.Handle == AHandle) return &w;
  return nullptr;
}

std::vector<TWindowId> Handles(const std::vector<TTopWindow>& AWindows) {
  std::vector<TWindowId> out;
  for (const auto& w : AWindows) out.push_back(w.Handle);
  return out;
}

void RunTool(const std::string& ADisplay, const std::string& ACommand) {
  std::string line = "DISPLAY=" + ADisplay + " " + ACommand;
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

class X11DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FServer = std::make_unique<TXvfbServer>(test::TXvfbOptions{1024, 768, true});
  }
  static void TearDownTestSuite() { FServer.reset(); }
  const std::string& Display() const { return FServer->DisplayName(); }

  static std::unique_ptr<TXvfbServer> FServer;
};
std::unique_ptr<TXvfbServer> X11DesktopTest::FServer;

// The desktop, the mouse and the keyboard each say what is wrong when no X server answers:
// which display could not be opened, or that DISPLAY is not set.
TEST(X11DesktopOpenTest, MissingDisplayFails) {
  const std::string unset = "Cannot open display: DISPLAY is not set";
  struct TCase {
    const char* Display;  // the environment's DISPLAY, nullptr: unset
    const char* Name;     // the name given, nullptr: the environment's
    std::string Message;
  } cases[] = {
      {":0", ":4000000", "Cannot open display :4000000"},
      {":4000001", nullptr, "Cannot open display :4000001"},
      {nullptr, nullptr, unset},
      {"", nullptr, unset},
  };
  const char* saved = std::getenv("DISPLAY");
  const std::string before = saved ? saved : "";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Display ? c.Display : "(unset)");
    if (c.Display) {
      setenv("DISPLAY", c.Display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    std::vector<std::function<void()>> opens = {[&] { TX11Desktop desktop(c.Name); },
                                                [&] { TX11MouseSink mouse(c.Name); },
                                                [&] { TX11KeySink keys(c.Name); }};
    for (const auto& open : opens) {
      try {
        open();
        ADD_FAILURE() << "opened";
      } catch (const EPlatformError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message);
        EXPECT_EQ(e.ClassName(), "EPlatformError");
      }
    }
  }
  if (saved) {
    setenv("DISPLAY", before.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

TEST_F(X11DesktopTest, VirtualScreenIsTheRoot) {
  TX11Desktop desktop(Display().c_str());
  EXPECT_EQ(desktop.GetVirtualScreen(), (TRect{0, 0, 1024, 768}));
  EXPECT_TRUE(desktop.UsesSharedMemory());
}

TEST_F(X11DesktopTest, EnumeratesFramesTopFirstWithTheirRectangles) {
  TTestWindowClient win(Display());
  win.Open("a", 50, 60, 200, 150, "ff0000");
  win.Open("b", 150, 120, 200, 150, "00ff00");
  win.Open("c", 250, 180, 200, 150, "0000ff");
  TFrameInfo fa = win.Frame("a"), fb = win.Frame("b"), fc = win.Frame("c");
  const std::vector<TWindowId> ours{fa.TopLevel, fb.TopLevel, fc.TopLevel};
  TX11Desktop desktop(Display().c_str());

  auto windows = Only(desktop.EnumTopWindows(), ours);
  ASSERT_EQ(Handles(windows), (std::vector<TWindowId>{fc.TopLevel, fb.TopLevel, fa.TopLevel}));
  const TFrameInfo frames[] = {fc, fb, fa};
  for (size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(windows[i].Rect, RectOf(frames[i]));
    EXPECT_TRUE(windows[i].Visible);
    EXPECT_FALSE(windows[i].Iconic);
    EXPECT_EQ(windows[i].ClassName, "QvTest");
    EXPECT_EQ(windows[i].Pid, static_cast<uint32_t>(win.Pid()));
  }
  // The frame sits where the window asked to be, its client inside it.
  EXPECT_EQ(fa.X, 50);
  EXPECT_EQ(fa.Y, 60);
  EXPECT_GT(fa.Width, 200);
  EXPECT_GT(fa.Height, 150);

  win.Do("raise a");
  EXPECT_EQ(Handles(Only(desktop.EnumTopWindows(), ours)),
            (std::vector<TWindowId>{fa.TopLevel, fc.TopLevel, fb.TopLevel}));
  win.Do("lower c");
  EXPECT_EQ(Handles(Only(desktop.EnumTopWindows(), ours)),
            (std::vector<TWindowId>{fa.TopLevel, fb.TopLevel, fc.TopLevel}));
  win.Do("move b 400 300");
  fb = win.Frame("b");
  EXPECT_EQ(fb.X, 400);
  const auto windows1 = desktop.EnumTopWindows();
  const TTopWindow* moved = Find(windows1, fb.TopLevel);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Rect, RectOf(fb));
}

TEST_F(X11DesktopTest, MinimisedWindowIsIconicAndNotVisible) {
  TTestWindowClient win(Display());
  win.Open("m", 100, 100, 200, 100, "808000");
  TFrameInfo f = win.Frame("m");
  TX11Desktop desktop(Display().c_str());
  TWindowState before = desktop.GetWindowState(f.TopLevel);
  EXPECT_TRUE(before.Exists && before.Visible && !before.Iconic);

  win.Do("iconify m");
  const auto windows2 = desktop.EnumTopWindows();
  const TTopWindow* w = Find(windows2, f.TopLevel);
  ASSERT_NE(w, nullptr);  // the manager keeps the frame, unmapped
  EXPECT_FALSE(w->Visible);
  EXPECT_TRUE(w->Iconic);
  TWindowState now = desktop.GetWindowState(f.TopLevel);
  EXPECT_TRUE(now.Exists);
  EXPECT_FALSE(now.Visible);
  EXPECT_TRUE(now.Iconic);

  win.Do("map m");
  TWindowState restored = desktop.GetWindowState(win.Frame("m").TopLevel);
  EXPECT_TRUE(restored.Visible);
  EXPECT_FALSE(restored.Iconic);
}

TEST_F(X11DesktopTest, RealXtermHasItsClassAndProcess) {
  pid_t pid = FServer->StartClient({"xterm", "-geometry", "40x8+500+400"});
  ASSERT_NE(test::WaitForClientWindow(Display(), "XTerm"), 0u);
  TX11Desktop desktop(Display().c_str());
  bool found = false;
  for (const auto& w : desktop.EnumTopWindows())
    if (w.ClassName == "XTerm") {
      found = true;
      EXPECT_EQ(w.Pid, static_cast<uint32_t>(pid));
      EXPECT_TRUE(w.Visible);
    }
  EXPECT_TRUE(found);
  FServer->StopClient(pid);
}

TEST_F(X11DesktopTest, ProcessFromTheServerWhenTheWindowDoesNotSayIt) {
  TTestWindowClient win(Display());
  uint32_t client = win.Open("p", 300, 300, 120, 80, "404040");
  RunTool(Display(), "xprop -id " + std::to_string(client) + " -remove _NET_WM_PID");
  TX11Desktop desktop(Display().c_str());
  const auto windows3 = desktop.EnumTopWindows();
  const TTopWindow* w = Find(windows3, win.Frame("p").TopLevel);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Pid, static_cast<uint32_t>(win.Pid()));
}

TEST_F(X11DesktopTest, ForegroundIsTheActiveWindowsFrame) {
  TTestWindowClient win(Display());
  win.Open("f1", 10, 10, 150, 100, "aa0000");
  win.Open("f2", 200, 10, 150, 100, "00aa00");
  TX11Desktop desktop(Display().c_str());
  const TWindowId f1 = win.Frame("f1").TopLevel, f2 = win.Frame("f2").TopLevel;
  for (const char* name : {"f2", "f1", "f2"}) {
    win.Do(std::string("focus ") + name);
    EXPECT_EQ(desktop.GetForegroundWindow(), name[1] == '1' ? f1 : f2)
        << name << " " << f1 << " " << f2;
  }
}

// The screen's pixels of ARect (root coordinates, inside the screen) as B,G,R,0 rows.
void ExpectScreenPixels(const TBitmap& ADest, int32_t ADestX, int32_t ADestY,
                        const test::TScreenPixels& AScreen) {
  for (int y = 0; y < AScreen.Height; ++y)
    for (int x = 0; x < AScreen.Width; ++x) {
      const uint8_t* p = ADest.ScanLine(ADestY + y) + (ADestX + x) * 4;
      uint32_t want = AScreen.At(x, y);
      ASSERT_EQ(p[0], want & 0xff) << x << "," << y;
      ASSERT_EQ(p[1], (want >> 8) & 0xff) << x << "," << y;
      ASSERT_EQ(p[2], (want >> 16) & 0xff) << x << "," << y;
      ASSERT_EQ(p[3], 0) << x << "," << y;
    }
}

bool IsBlank(const uint8_t* APixel) {
  return APixel[0] == 255 && APixel[1] == 255 && APixel[2] == 255 && APixel[3] == 0;
}

TEST_F(X11DesktopTest, CopyWindowWritesOnlyTheClipRegion) {
  TTestWindowClient win(Display());
  win.Open("g", 100, 100, 240, 160, "000000");
  win.Do("gradient g");
  const TFrameInfo f = win.Frame("g");
  const TRect r = RectOf(f);
  TX11Desktop desktop(Display().c_str());

  TRegion clip(TRect{0, 0, f.Width, f.Height});
  const TRect hole{20, 30, 120, 90};
  clip.Subtract(hole);
  TBitmap dest(f.Width, f.Height);
  ASSERT_TRUE(desktop.CopyWindow(f.TopLevel, r, dest, clip));

  auto screen = test::GrabRootPixels(Display(), r.Left, r.Top, f.Width, f.Height);
  for (int y = 0; y < f.Height; ++y)
    for (int x = 0; x < f.Width; ++x) {
      const uint8_t* p = dest.ScanLine(y) + x * 4;
      const bool inHole = x >= hole.Left && x < hole.Right && y >= hole.Top && y < hole.Bottom;
      if (inHole) {
        ASSERT_TRUE(IsBlank(p)) << x << "," << y;
      } else {
        uint32_t want = screen.At(x, y);
        ASSERT_EQ((p[2] << 16) | (p[1] << 8) | p[0], static_cast<int>(want)) << x << "," << y;
        ASSERT_EQ(p[3], 0);
      }
    }
}

TEST_F(X11DesktopTest, CopyWindowLeavesOffScreenPixelsWhite) {
  TTestWindowClient win(Display());
  win.Open("edge", 200, 200, 200, 120, "123456");
  win.Do("move edge -60 -30");
  const TFrameInfo f = win.Frame("edge");
  ASSERT_EQ(f.X, -60);
  TX11Desktop desktop(Display().c_str());
  TBitmap dest(f.Width, f.Height);
  ASSERT_TRUE(
      desktop.CopyWindow(f.TopLevel, RectOf(f), dest, TRegion(TRect{0, 0, f.Width, f.Height})));
  for (int y = 0; y < f.Height; ++y)
    for (int x = 0; x < f.Width; ++x)
      if (x < 60 || y < 30) {
        ASSERT_TRUE(IsBlank(dest.ScanLine(y) + x * 4)) << x << "," << y;
      }
  ExpectScreenPixels(dest, 60, 30,
                     test::GrabRootPixels(Display(), 0, 0, f.Width - 60, f.Height - 30));
}

TEST_F(X11DesktopTest, CopyClearsTheFourthByteOfAntiAliasedText) {
  pid_t pid = FServer->StartClient(
      {"xterm", "-fa", "Monospace", "-fs", "14", "-geometry", "30x5+20+400", "-e", "sleep 60"});
  ASSERT_NE(test::WaitForClientWindow(Display(), "XTerm"), 0u);
  TX11Desktop desktop(Display().c_str());
  const TTopWindow* term = nullptr;
  auto windows = desktop.EnumTopWindows();
  for (const auto& w : windows)
    if (w.ClassName == "XTerm") term = &w;
  ASSERT_NE(term, nullptr);
  const TRect r = IntersectRect(term->Rect, desktop.GetVirtualScreen());
  auto screen = test::GrabRootPixels(Display(), r.Left, r.Top, r.Width(), r.Height());
  // The server itself keeps the fourth byte set where the text was smoothed.
  EXPECT_GT(screen.PadBitsSet, 0);
  TBitmap dest(term->Rect.Width(), term->Rect.Height());
  ASSERT_TRUE(desktop.CopyWindow(term->Handle, term->Rect, dest,
                                 TRegion(TRect{0, 0, dest.Width(), dest.Height()})));
  ExpectScreenPixels(dest, r.Left - term->Rect.Left, r.Top - term->Rect.Top, screen);
  FServer->StopClient(pid);
}

TEST_F(X11DesktopTest, VanishedWindowsFailQuietly) {
  TX11Desktop desktop(Display().c_str());
  const TWindowId missing = 0x7fffff0;
  TBitmap dest(10, 10);
  EXPECT_FALSE(desktop.CopyWindow(missing, {0, 0, 10, 10}, dest, TRegion(TRect{0, 0, 10, 10})));
  EXPECT_FALSE(desktop.GetWindowState(missing).Exists);

  TTestWindowClient win(Display());
  win.Open("gone", 10, 10, 100, 100, "ffffff");
  const TFrameInfo f = win.Frame("gone");
  win.Do("close gone");
  EXPECT_FALSE(desktop.GetWindowState(f.TopLevel).Visible);
  EXPECT_FALSE(desktop.CopyWindow(f.TopLevel, RectOf(f), dest, TRegion(TRect{0, 0, 10, 10})));
}

TEST_F(X11DesktopTest, WindowsClosingDuringCallsAreNoCrash) {
  TTestWindowClient win(Display());
  for (int i = 0; i < 12; ++i) win.Open("w" + std::to_string(i), 20 * i, 15 * i, 120, 90, "ff00ff");
  TX11Desktop desktop(Display().c_str());
  std::atomic<bool> done{false};
  std::thread closer([&] {
    for (int i = 0; i < 12; ++i) win.Command("close w" + std::to_string(i));
    done = true;
  });
  int passes = 0;
  while (!done || passes < 3) {
    for (const auto& w : desktop.EnumTopWindows()) {
      desktop.GetWindowState(w.Handle);
      if (w.Rect.IsEmpty()) continue;
      TBitmap dest(w.Rect.Width(), w.Rect.Height());
      desktop.CopyWindow(w.Handle, w.Rect, dest, TRegion(TRect{0, 0, dest.Width(), dest.Height()}));
    }
    desktop.GetForegroundWindow();
    ++passes;
  }
  closer.join();
  EXPECT_GE(passes, 3);
}

TEST_F(X11DesktopTest, StatesFollowTheWindowsBetweenEnumerations) {
  TTestWindowClient win(Display());
  win.Open("s", 100, 100, 200, 100, "008080");
  const TWindowId top = win.Frame("s").TopLevel;
  TX11Desktop desktop(Display().c_str());
  desktop.EnumTopWindows();
  EXPECT_TRUE(desktop.GetWindowState(top).Visible);

  win.Do("iconify s");
  TWindowState iconic = desktop.GetWindowState(top);
  EXPECT_TRUE(iconic.Iconic);
  EXPECT_FALSE(iconic.Visible);

  win.Do("map s");
  TWindowState shown = desktop.GetWindowState(top);
  EXPECT_TRUE(shown.Visible);
  EXPECT_FALSE(shown.Iconic);

  win.Do("close s");
  EXPECT_FALSE(desktop.GetWindowState(top).Visible);
}

TEST_F(X11DesktopTest, ASecondCopyOfAWindowReadsTheScreenAgain) {
  TTestWindowClient win(Display());
  const uint32_t client = win.Open("twice", 100, 100, 120, 80, "ff0000");
  const TFrameInfo f = win.Frame("twice");
  int cx, cy;
  ASSERT_TRUE(test::WindowOrigin(Display(), client, cx, cy));
  TX11Desktop desktop(Display().c_str());
  desktop.EnumTopWindows();
  const TRegion all(TRect{0, 0, f.Width, f.Height});
  TBitmap first(f.Width, f.Height), second(f.Width, f.Height);
  ASSERT_TRUE(desktop.CopyWindow(f.TopLevel, RectOf(f), first, all));
  win.Do("fill twice 0 0 120 80 0000ff");
  ASSERT_TRUE(desktop.CopyWindow(f.TopLevel, RectOf(f), second, all));
  const int x = cx - f.X + 60, y = cy - f.Y + 40;  // the middle of the client
  const uint8_t* before = first.ScanLine(y) + x * 4;
  const uint8_t* after = second.ScanLine(y) + x * 4;
  EXPECT_EQ(before[2], 255);
  EXPECT_EQ(before[0], 0);
  EXPECT_EQ(after[2], 0);
  EXPECT_EQ(after[0], 255);
}

// Without a window manager: the focus window, and the pointer's window while the focus
// follows the pointer; a window manager's stale word is not taken.
class X11DesktopWithoutManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FServer = std::make_unique<TXvfbServer>(test::TXvfbOptions{800, 600, false});
  }
  static void TearDownTestSuite() { FServer.reset(); }
  static std::unique_ptr<TXvfbServer> FServer;
};
std::unique_ptr<TXvfbServer> X11DesktopWithoutManagerTest::FServer;

TEST_F(X11DesktopWithoutManagerTest, ForegroundFollowsFocusThenPointer) {
  const std::string& display = FServer->DisplayName();
  TTestWindowClient win(display);
  uint32_t a = win.Open("a", 0, 0, 300, 300, "ff0000");
  uint32_t b = win.Open("b", 400, 0, 300, 300, "00ff00");
  TX11Desktop desktop(display.c_str());
  TX11MouseSink mouse(display.c_str());

  // The server starts with the focus following the pointer.
  MouseEvent(mouse, 100, 100, 0, "move");
  EXPECT_EQ(desktop.GetForegroundWindow(), a);
  MouseEvent(mouse, 500, 100, 0, "move");
  EXPECT_EQ(desktop.GetForegroundWindow(), b);

  win.Do("focus a");
  EXPECT_EQ(desktop.GetForegroundWindow(), a);

  // A manager that is gone left its properties: the active window it names does not count.
  RunTool(display, "xprop -root -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK " +
                       std::to_string(0x7fffff0));
  RunTool(display,
          "xprop -root -f _NET_ACTIVE_WINDOW 32x -set _NET_ACTIVE_WINDOW " + std::to_string(b));
  EXPECT_EQ(desktop.GetForegroundWindow(), a);
}

TEST_F(X11DesktopWithoutManagerTest, HiddenStateCountsAsMinimised) {
  TTestWindowClient win(FServer->DisplayName());
  uint32_t a = win.Open("hidden", 30, 40, 200, 100, "0000ff");
  TX11Desktop desktop(FServer->DisplayName().c_str());
  desktop.EnumTopWindows();
  EXPECT_FALSE(desktop.GetWindowState(a).Iconic);
  RunTool(FServer->DisplayName(), "xprop -id " + std::to_string(a) +
                                      " -f _NET_WM_STATE 32a -set _NET_WM_STATE "
                                      "_NET_WM_STATE_HIDDEN");
  win.Command("frame hidden");  // a round trip of the client after xprop's change
  EXPECT_TRUE(desktop.GetWindowState(a).Iconic);
  const auto windows = desktop.EnumTopWindows();
  const TTopWindow* w = Find(windows, a);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Iconic);
  EXPECT_TRUE(w->Visible);
}

TEST_F(X11DesktopWithoutManagerTest, WindowsAreTheirOwnTopLevels) {
  TTestWindowClient win(FServer->DisplayName());
  uint32_t a = win.Open("solo", 30, 40, 200, 100, "0000ff");
  TX11Desktop desktop(FServer->DisplayName().c_str());
  const auto windows4 = desktop.EnumTopWindows();
  const TTopWindow* w = Find(windows4, a);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Rect, (TRect{30, 40, 230, 140}));
  EXPECT_EQ(w->ClassName, "QvTest");
  EXPECT_TRUE(w->Visible);
  win.Do("iconify solo");
  TWindowState s = desktop.GetWindowState(a);
  EXPECT_TRUE(s.Iconic);
  EXPECT_FALSE(s.Visible);
}

// The root draws the background: it is listed below every window with the screen's
// rectangle, unless a desktop-type window covers the whole screen.
TEST_F(X11DesktopWithoutManagerTest, RootIsTheBackgroundUnlessADesktopWindowCoversTheScreen) {
  TTestWindowClient win(FServer->DisplayName());
  const uint32_t bg = win.Open("bg", 0, 0, 800, 600, "336699");
  const uint32_t top = win.Open("top", 100, 100, 200, 100, "ff0000");
  TX11Desktop desktop(FServer->DisplayName().c_str());
  {
    const auto windows = desktop.EnumTopWindows();
    ASSERT_GE(windows.size(), 3u);
    const TTopWindow& root = windows.back();
    EXPECT_EQ(root.ClassName, kRootClassName);
    EXPECT_EQ(root.Rect, (TRect{0, 0, 800, 600}));
    EXPECT_TRUE(root.Visible);
    EXPECT_FALSE(root.Iconic);
    EXPECT_NE(root.Handle, bg);
    EXPECT_NE(root.Handle, top);
    const TWindowState state = desktop.GetWindowState(root.Handle);
    EXPECT_TRUE(state.Exists && state.Visible && !state.Iconic);
  }
  struct TStep {
    const char* Command;
    bool RootListed;
  };
  const TStep steps[] = {
      {"desktoptype bg", false},     // a desktop window over the whole screen replaces it
      {"resize bg 400 300", true},   // one that leaves some of the screen bare does not
      {"resize bg 800 600", false},  //
      {"unmap bg", true},            // nor one that is not on show
      {"map bg", false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Command);
    win.Do(step.Command);
    const auto windows = desktop.EnumTopWindows();
    EXPECT_NE(Find(windows, top), nullptr);
    EXPECT_EQ(windows.back().ClassName == kRootClassName, step.RootListed);
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](const TTopWindow& w) { return w.ClassName == kRootClassName; }),
              step.RootListed ? 1 : 0);
  }
}

// Screens the fast path does not cover: no shared memory (a plain GetImage) and 16-bit
// pixels (converted through the visual's masks). Pure colours survive 16 bits exactly.
struct TScreenCase {
  const char* Name;
  int Depth;
  std::vector<std::string> Arguments;
  bool SharedMemory;
};

class X11DesktopScreenKindTest : public ::testing::TestWithParam<TScreenCase> {};

TEST_P(X11DesktopScreenKindTest, CopiesExactColours) {
  const TScreenCase& c = GetParam();
  TXvfbServer server(test::TXvfbOptions{320, 240, false, c.Depth, c.Arguments});
  TTestWindowClient win(server.DisplayName());
  const uint32_t a = win.Open("pure", 20, 30, 100, 60, "ff0000");
  win.Do("fill pure 10 10 20 20 00ff00");
  win.Do("fill pure 40 10 20 20 0000ff");
  win.Do("fill pure 70 10 20 20 ffffff");
  TX11Desktop desktop(server.DisplayName().c_str());
  EXPECT_EQ(desktop.UsesSharedMemory(), c.SharedMemory);
  TBitmap dest(100, 60);
  ASSERT_TRUE(desktop.CopyWindow(a, {20, 30, 120, 90}, dest, TRegion(TRect{0, 0, 100, 60})));
  auto bgr = [&](int x, int y) {
    const uint8_t* p = dest.ScanLine(y) + x * 4;
    return (p[3] << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(bgr(2, 2), 0x000000ff);    // red
  EXPECT_EQ(bgr(15, 15), 0x0000ff00);  // green
  EXPECT_EQ(bgr(45, 15), 0x00ff0000);  // blue
  EXPECT_EQ(bgr(75, 15), 0x00ffffff);  // white
}

INSTANTIATE_TEST_SUITE_P(
    Screens, X11DesktopScreenKindTest,
    ::testing::Values(TScreenCase{"NoSharedMemory", 24, {"-extension", "MIT-SHM"}, false},
                      TScreenCase{"Depth16", 16, {}, true}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A top-level searched in vain is not searched again, until a window is reparented into it.
TEST_F(X11DesktopWithoutManagerTest, ClientReparentedIntoAnEmptyTopLevelIsFound) {
  xcb_connection_t* x = xcb_connect(FServer->DisplayName().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(x), 0);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  auto create = [&](int16_t ALeft, int16_t ATop, uint16_t AWidth, uint16_t AHeight) {
    const xcb_window_t w = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, w, screen->root, ALeft, ATop, AWidth, AHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return w;
  };
  auto sync = [&] { std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); };
  const xcb_window_t frame = create(50, 50, 200, 150);
  xcb_map_window(x, frame);
  sync();
  TX11Desktop desktop(FServer->DisplayName().c_str());
  const auto before = desktop.EnumTopWindows();
  const TTopWindow* w = Find(before, frame);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ClassName, "(no WM_CLASS)");

  const xcb_window_t client = create(0, 0, 100, 80);
  const char cls[] = "inner\0Inner\0";
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof cls - 1, cls);
  auto* atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 8, "WM_STATE"), nullptr);
  ASSERT_NE(atom, nullptr);
  const uint32_t normal[2] = {1, 0};
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, client, atom->atom, atom->atom, 32, 2, normal);
  std::free(atom);
  xcb_reparent_window(x, client, frame, 0, 0);
  xcb_map_window(x, client);
  sync();
  const auto windows = desktop.EnumTopWindows();
  w = Find(windows, frame);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ClassName, "Inner");
  EXPECT_EQ(Find(windows, client), nullptr);
  xcb_disconnect(x);
}

}  // namespace
}  // namespace qv
