// The copies of a stream viewer's pending set against a brute-force model: a small window's
// reference and a simulated page picture, with passes that scroll and change the reference
// and updates that draw the copies, then the area's pixels, onto the page's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "capture/viewer_pending.h"

namespace qv {
namespace {

constexpr int32_t kW = 12, kH = 20;
constexpr TWindowId kWindow = 7;

using TPicture = std::vector<int>;

int& At(TPicture& APicture, int32_t AX, int32_t AY) {
  return APicture[static_cast<size_t>(AY * kW + AX)];
}

// Draws a copy as the page does: the source read whole before anything is written.
void DrawCopy(TPicture& APicture, const TScrollMove& ACopy) {
  const TPicture before = APicture;
  const TRect& s = ACopy.Source;
  for (int32_t y = s.Top; y < s.Bottom; ++y)
    for (int32_t x = s.Left; x < s.Right; ++x)
      At(APicture, x, y + ACopy.Dy) = before[static_cast<size_t>(y * kW + x)];
}

// The page's picture after an update: the copies in order, then the area's pixels from
// the reference.
TPicture Drawn(TPicture APage, const TViewerPending& APending, const TPicture& AReference) {
  for (const TScrollMove& copy : APending.CopiesOf(kWindow)) DrawCopy(APage, copy);
  auto it = APending.Areas.find(kWindow);
  if (it == APending.Areas.end()) return APage;
  for (const TRect& r : it->second.Rects())
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x)
        At(APage, x, y) = AReference[static_cast<size_t>(y * kW + x)];
  return APage;
}

class TModel {
 public:
  explicit TModel(uint32_t ASeed) : FRandom(ASeed), FReference(kW * kH) {
    for (int& v : FReference) v = FNext++;
    FPage = FReference;
    FPending.Clear();
  }

  int Pick(int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(FRandom); }

  TRect SomeRect() {
    const int32_t l = Pick(0, kW - 1), t = Pick(0, kH - 1);
    return TRect{l, t, Pick(l + 1, kW), Pick(t + 1, kH)};
  }

  // A pass whose reference changed over AChanged: the area grows by it.
  void Change(const TRegion& AChanged) {
    for (const TRect& r : AChanged.Rects())
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) At(FReference, x, y) = FNext++;
    FPending.Areas[kWindow].Union(AChanged);
  }

  // A pass that scrolled a rectangle of the reference, then changed some more (the rows it
  // uncovered, and elsewhere).
  void Scroll() {
    const int32_t l = Pick(0, kW - 1), r = Pick(l + 1, kW);
    const int32_t dy = Pick(0, 1) ? Pick(1, kH - 1) : -Pick(1, kH - 1);
    const int32_t rows = Pick(1, kH - std::abs(dy));
    const int32_t top = dy > 0 ? Pick(0, kH - rows - dy) : Pick(-dy, kH - rows);
    const TScrollMove move{{l, top, r, top + rows}, dy};
    DrawCopy(FReference, move);
    FPending.AddMove(kWindow, move);
    TRegion residual;
    TRegion uncovered(move.Source);
    uncovered.Subtract(move.Destination());
    if (Pick(0, 3)) residual.Union(uncovered);
    if (Pick(0, 1)) residual.Union(SomeRect());
    Change(residual);
  }

  // The update the viewer is sent now.
  void Send() {
    FPage = Drawn(FPage, FPending, FReference);
    FPending.Clear();
  }

  void Step() {
    switch (Pick(0, 6)) {
      case 0:
        Change(TRegion(SomeRect()));
        break;
      case 1:
        Send();
        break;
      case 2:
        // The window list changed: the page is to draw no copies.
        FPending.FlattenCopies();
        break;
      default:
        Scroll();
        break;
    }
  }

  // The pending set is exact: drawn now, the page's picture is the reference.
  bool Exact() const { return Drawn(FPage, FPending, FReference) == FReference; }
  size_t Copies() const { return FPending.CopiesOf(kWindow).size(); }

 private:
  std::mt19937 FRandom;
  TPicture FReference;
  TPicture FPage;
  TViewerPending FPending;
  int FNext = 1;
};

TEST(ViewerPendingCopies, AgreesWithTheBruteForceModel) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    TModel model(seed);
    for (int step = 0; step < 24; ++step) {
      model.Step();
      ASSERT_TRUE(model.Exact()) << "seed " << seed << ", step " << step;
      ASSERT_LE(model.Copies(), TViewerPending::kMaxCopies) << "seed " << seed;
    }
  }
}

TEST(ViewerPendingCopies, PendingAreaMovesWithTheCopy) {
  TViewerPending pending(false);
  pending.Areas[kWindow] = TRegion(TRect{2, 10, 6, 12});
  // Rows 4..16 scroll up by 4: the pending rows 10..12 are now at 6..8, and the rows the
  // copy overwrote at 10..12 need nothing.
  pending.AddMove(kWindow, TScrollMove{{0, 4, kW, 16}, -4});
  EXPECT_EQ(pending.Areas[kWindow], TRegion(TRect{2, 6, 6, 8}));
  ASSERT_EQ(pending.CopiesOf(kWindow).size(), 1u);
}

TEST(ViewerPendingCopies, BeyondTheBoundDestinationsArePixels) {
  TViewerPending pending(false);
  for (size_t i = 0; i < TViewerPending::kMaxCopies; ++i)
    pending.AddMove(kWindow, TScrollMove{{0, 1, kW, kH}, -1});
  EXPECT_TRUE(pending.Areas[kWindow].IsEmpty());
  pending.AddMove(kWindow, TScrollMove{{0, 1, kW, kH}, -1});
  EXPECT_EQ(pending.CopiesOf(kWindow).size(), TViewerPending::kMaxCopies);
  EXPECT_EQ(pending.Areas[kWindow], TRegion(TRect{0, 0, kW, kH - 1}));
  // A whole picture needs no copies.
  pending.Whole = true;
  EXPECT_TRUE(pending.CopiesOf(kWindow).empty());
}

}  // namespace
}  // namespace qv
