// Passes that make no parts (while only viewer streams read the changes): they take the same
// changes into the reference and name the same rectangles as passes that make them, so the
// viewers' pending areas are the same, and nothing is encoded or looked up.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/viewer_pending.h"
#include "capture_fixture.h"

namespace qv::test {
namespace {

// What one run of the same drawing left: per pass the changed rectangles and the viewer's
// pending area, and the reference at the end.
struct TRun {
  std::vector<TRectArray> Changed;
  std::vector<TRegion> Pending;
  TBitmap Reference;
  std::vector<TRectArray> Parts;
  uint64_t PassParts = 0;
  uint64_t MemoLookups = 0;
};

// One engine over its own desktop: each run starts from nothing.
struct TEngine {
  TScriptedDesktop Desktop{TRect{0, 0, 800, 600}};
  TManualClock Clock;
  TMirrorManager Manager{Desktop, Clock};

  const TWindowMirror& Mirror(TWindowId AHandle) const {
    for (const auto& m : Manager.WinList())
      if (m->Handle() == AHandle) return *m;
    throw std::runtime_error("no mirror");
  }
};

TRun Draw(bool AMakeParts) {
  TEngine e;
  e.Manager.SetUseJpeg(false);
  e.Manager.SetMakeParts(AMakeParts);
  const TWindowId h = e.Desktop.AddWindow({20, 10, 220, 110});
  const std::vector<std::function<void()>> steps = {
      [&] {
        e.Desktop.Fill(h, {0, 0, 200, 100}, kBlue);
      },
      [&] {
        e.Desktop.Fill(h, {10, 10, 50, 30}, kRed);
      },
      [&] {
        e.Desktop.Fill(h, {100, 60, 140, 90}, kGreen);
        e.Desktop.SetPixel(h, 199, 0, kRed);
      },
      [] {},  // nothing drawn
  };
  TRun run;
  TViewerPending viewer(false);
  for (const auto& step : steps) {
    step();
    e.Manager.Capture(false);
    viewer.Record(e.Manager.WinList(), false);
    const TWindowMirror& m = e.Mirror(h);
    run.Changed.push_back(m.ChangedRects());
    run.Pending.push_back(viewer.AreaOf(m));
    TRectArray parts;
    for (const auto& p : m.DiffStreamList()) parts.push_back(p->Rect());
    run.Parts.push_back(parts);
  }
  run.Reference = e.Mirror(h).Image();
  run.PassParts = e.Manager.PassParts();
  run.MemoLookups = e.Manager.PartMemo().Hits() + e.Manager.PartMemo().Misses();
  return run;
}

uint32_t Rgb(const TBitmap& AImage, int32_t AX, int32_t AY) {
  uint32_t v;
  std::memcpy(&v, AImage.ScanLine(AY) + 4 * AX, 4);
  return v & 0xFFFFFF;
}

bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (std::memcmp(A.ScanLine(y) + 4 * x, B.ScanLine(y) + 4 * x, 3) != 0) return false;
  return true;
}

TEST(PassParts, WithoutPartsThePassesTakeInAndNameTheSameChanges) {
  const TRun without = Draw(false);
  const TRun with = Draw(true);

  EXPECT_EQ(without.Changed, with.Changed);
  EXPECT_EQ(without.Pending, with.Pending);
  EXPECT_TRUE(SamePixels(without.Reference, with.Reference));
  // The changes are there to be seen: the red pixel drawn in the third step is in.
  ASSERT_EQ(without.Changed.size(), 4u);
  EXPECT_FALSE(without.Changed[2].empty());
  EXPECT_TRUE(without.Changed[3].empty());
  EXPECT_EQ(Rgb(without.Reference, 199, 0), kRed);

  // With parts: one per changed rectangle. Without: none made, none looked up.
  EXPECT_EQ(with.Parts, with.Changed);
  EXPECT_GT(with.PassParts, 0u);
  for (const TRectArray& parts : without.Parts) EXPECT_TRUE(parts.empty());
  EXPECT_EQ(without.PassParts, 0u);
  EXPECT_EQ(without.MemoLookups, 0u);
}

using PassPartsSwitch = CaptureFixture;

TEST_F(PassPartsSwitch, PartsAreMadeAgainOnceTurnedOn) {
  FManager.SetUseJpeg(false);
  FManager.SetMakeParts(false);
  const TWindowId h = FDesktop.AddWindow({0, 0, 100, 100});
  FDesktop.Fill(h, {0, 0, 40, 40}, kRed);
  FManager.Capture(false);
  EXPECT_EQ(FManager.PassParts(), 0u);
  FManager.SetMakeParts(true);
  FDesktop.Fill(h, {50, 50, 60, 60}, kGreen);
  FManager.Capture(false);
  EXPECT_EQ(PartRects(h), Mirror(h)->ChangedRects());
  EXPECT_EQ(FManager.PassParts(), Mirror(h)->ChangedRects().size());
}

}  // namespace
}  // namespace qv::test
