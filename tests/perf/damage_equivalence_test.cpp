// Passes that skip the windows nothing was drawn into must yield exactly the parts of full
// passes. One Xvfb, two managers side by side (one with drawing reports, one without),
// the same sequence of X operations, and the part lists compared after every step.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "capture/mirror_manager.h"
#include "platform/clock.h"
#include "platform/x11/x11_damage.h"
#include "platform/x11/x11_desktop.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

using test::TTestWindowClient;
using test::TXvfbServer;

// Forwards to the real desktop and counts the window reads, so a test can see what a pass
// passed over.
class TCountingDesktop : public IDesktop {
 public:
  explicit TCountingDesktop(IDesktop& AInner) : FInner(AInner) {}
  std::vector<TTopWindow> EnumTopWindows() override { return FInner.EnumTopWindows(); }
  TWindowState GetWindowState(TWindowId h) override { return FInner.GetWindowState(h); }
  TWindowId GetForegroundWindow() override { return FInner.GetForegroundWindow(); }
  TRect GetVirtualScreen() override { return FInner.GetVirtualScreen(); }
  bool CopyWindow(TWindowId h, const TRect& r, TBitmap& d, const TRegion& c) override {
    ++Copies;
    return FInner.CopyWindow(h, r, d, c);
  }
  IDamageSource* DamageSource() override { return FInner.DamageSource(); }
  int Copies = 0;

 private:
  IDesktop& FInner;
};

using TPartList = std::vector<std::tuple<TWindowId, int32_t, TRect, std::string, std::string>>;

std::string Describe(const TPartList& AList) {
  std::ostringstream s;
  for (const auto& [h, z, r, type, bytes] : AList)
    s << h << " z" << z << " (" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom
      << ") " << type << " " << bytes.size() << " bytes\n";
  return s.str();
}

struct TWatcher {
  TWatcher(const std::string& ADisplay, bool ATracked)
      : Real(ADisplay.c_str()), Counting(Real), Manager(Counting, Clock) {
    if (!ATracked) Manager.SetDamageSource(nullptr);
    Manager.SetUseJpeg(false);
  }
  // One pass; the parts of every mirror, bottom of the stack first, as getJson sees them.
  TPartList Pass(bool AReset = false) {
    if (auto* reports = dynamic_cast<TX11DamageTracker*>(Manager.DamageSource())) reports->Sync();
    Manager.Capture(AReset);
    TPartList out;
    for (const auto& m : Manager.WinList())
      for (const auto& p : m->DiffStreamList())
        out.emplace_back(m->Handle(), m->zIndex(), p->Rect(), p->ImageType(), p->Stream());
    Manager.RemoveInactiveMirrors();
    return out;
  }
  TX11Desktop Real;
  TCountingDesktop Counting;
  TManualClock Clock;
  TMirrorManager Manager;
};

class DamageEquivalence : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No window manager: nothing repaints on its own time, so both managers see one screen.
    test::TXvfbOptions options;
    options.Width = 1024;
    options.Height = 768;
    options.WindowManager = false;
    FServer = std::make_unique<TXvfbServer>(options);
  }
  static void TearDownTestSuite() { FServer.reset(); }

  void SetUp() override {
    FWin = std::make_unique<TTestWindowClient>(FServer->DisplayName());
    FTracked = std::make_unique<TWatcher>(FServer->DisplayName(), true);
    FFull = std::make_unique<TWatcher>(FServer->DisplayName(), false);
    ASSERT_NE(FTracked->Manager.DamageSource(), nullptr) << "the server has no DAMAGE";
  }
  void TearDown() override {
    FFull.reset();
    FTracked.reset();
    FWin.reset();
  }

  // Both managers pass over the same screen; their parts must agree.
  void Compare(const std::string& AStep) {
    const TPartList tracked = FTracked->Pass();
    const TPartList full = FFull->Pass();
    FParts += full.size();
    EXPECT_EQ(tracked, full) << "after " << AStep << "\nwith reports:\n"
                             << Describe(tracked) << "full:\n"
                             << Describe(full);
  }

  static std::unique_ptr<TXvfbServer> FServer;
  std::unique_ptr<TTestWindowClient> FWin;
  std::unique_ptr<TWatcher> FTracked, FFull;
  size_t FParts = 0;
};

std::unique_ptr<TXvfbServer> DamageEquivalence::FServer;

TEST_F(DamageEquivalence, ScriptedSequenceYieldsTheSamePartsAsFullPasses) {
  Compare("start");
  const std::vector<std::string> steps = {
      "open A 40 40 300 200 ff0000",
      "open B 200 120 320 240 00ff00",
      "open C 600 400 200 150 0000ff",
      "gradient A",
      "text B 10 30 the quick brown fox",
      "fill A 5 5 40 40 ffff00",      // only the uncovered part of A shows
      "fill A 250 150 40 40 00ffff",  // under B: nothing on the screen changes
      "move B 420 200",               // uncovers A
      "raise A",
      "fill B 0 0 30 30 808080",  // partly under A now
      "lower A",
      "resize A 360 260",
      "resize C 150 100",  // shrinks only
      "unmap B",
      "fill C 10 10 20 20 ff00ff",
      "map B",
      "move C 1000 700",  // mostly off the screen
      "gradient C",
      "close A",
      "text C 2 20 off screen",
  };
  for (const std::string& step : steps) {
    const std::string answer = FWin->Command(step);
    ASSERT_TRUE(answer.rfind("opened ", 0) == 0 || answer == "done") << step << ": " << answer;
    Compare(step);
    Compare("a quiet pass after " + step);
  }
  // The sequence showed something, and the reports spared reads.
  EXPECT_GT(FParts, steps.size() / 2);
  EXPECT_LT(FTracked->Counting.Copies * 2, FFull->Counting.Copies);
  // A reset pass reads everything in both.
  EXPECT_EQ(FTracked->Pass(true), FFull->Pass(true));
}

TEST_F(DamageEquivalence, QuietPassesReadNothingAndDrawingReadsOnlyWhereItLands) {
  FWin->Open("P", 30, 30, 200, 150, "336699");
  FWin->Open("Q", 400, 300, 200, 150, "996633");
  Compare("open");
  Compare("settle");

  FTracked->Counting.Copies = 0;
  FFull->Counting.Copies = 0;
  Compare("nothing");
  EXPECT_EQ(FTracked->Counting.Copies, 0);
  EXPECT_EQ(FFull->Counting.Copies, 3);  // P, Q and the background

  FTracked->Counting.Copies = 0;
  FWin->Do("fill Q 10 10 20 20 ffffff");
  Compare("fill Q");
  EXPECT_EQ(FTracked->Counting.Copies, 1);
}

}  // namespace
}  // namespace qv
