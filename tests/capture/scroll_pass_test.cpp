// Scrolls found by a capture pass over the scripted desktop, and what the viewers' pending
// sets make of them: a stream viewer's gets a copy and only the new rows, a /json viewer's
// the whole changed area as before.
#include <gtest/gtest.h>

#include <vector>

#include "capture/viewer_pending.h"
#include "capture_fixture.h"

namespace qv::test {
namespace {

constexpr int32_t kW = 200, kLines = 12, kLineRows = 10;

class ScrollPass : public CaptureFixture {
 protected:
  // Line k shows text AIds[k]: eight rows of its own pattern, then two white rows.
  void ShowLines(const std::vector<uint32_t>& AIds) {
    TBitmap& b = FDesktop.Pixels(FWindow);
    for (int32_t k = 0; k < kLines; ++k)
      for (int32_t y = k * kLineRows; y < (k + 1) * kLineRows; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const uint32_t id = AIds[static_cast<size_t>(k)];
          const uint32_t v =
              y % kLineRows >= 8 ? 0xFFFFFFu : (id * 2654435761u ^ x * 97u ^ (y % kLineRows) * 31u);
          b.ScanLine(y)[x * 4] = static_cast<uint8_t>(v);
          b.ScanLine(y)[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
          b.ScanLine(y)[x * 4 + 2] = static_cast<uint8_t>(v >> 16);
        }
  }
  static std::vector<uint32_t> Ids(uint32_t AFirst) {
    std::vector<uint32_t> ids;
    for (int32_t k = 0; k < kLines; ++k) ids.push_back(AFirst + static_cast<uint32_t>(k));
    return ids;
  }
  TRegion Parts() const {
    TRegion all;
    for (const TRect& r : PartRects(FWindow)) all.Union(r);
    return all;
  }

  TWindowId FWindow = FDesktop.AddWindow({10, 10, 10 + kW, 10 + kLines* kLineRows});
};

TEST_F(ScrollPass, AScrollIsOneMovePlusTheNewRows) {
  ShowLines(Ids(1));
  FManager.Capture(false);
  TViewerPending stream(false), poll(false);

  ShowLines(Ids(2));  // up by one line; the last line is new
  FManager.Capture(false);
  const TWindowMirror& m = *Mirror(FWindow);
  const TScrollMove move{{0, 10, kW, 120}, -10};
  ASSERT_EQ(m.Moves(), std::vector<TScrollMove>{move});
  // The new line's rows (row 109, the parts' margin, lies in the destination).
  EXPECT_EQ(m.MoveResidual(), TRegion(TRect{0, 110, kW, 118}));
  // The parts still cover every changed row, for the long-poll.
  for (int32_t k = 0; k < kLines; ++k) {
    TRegion line(TRect{0, k * kLineRows, kW, k * kLineRows + 8});
    line.Subtract(Parts());
    EXPECT_TRUE(line.IsEmpty()) << "line " << k;
  }

  stream.Record(FManager.WinList(), false, true);
  poll.Record(FManager.WinList(), false, false);
  EXPECT_EQ(stream.CopiesOf(FWindow), std::vector<TScrollMove>{move});
  EXPECT_EQ(stream.AreaOf(m, true), m.MoveResidual());
  TRegion flat(m.MoveResidual());
  flat.Union(move.Destination());
  EXPECT_EQ(stream.AreaOf(m), flat);  // for a page that draws no copies
  EXPECT_TRUE(poll.CopiesOf(FWindow).empty());
  EXPECT_EQ(poll.AreaOf(m), Parts());

  // A pass that finds nothing reports no move again.
  FManager.Capture(false);
  EXPECT_TRUE(Mirror(FWindow)->Moves().empty());
  stream.Record(FManager.WinList(), false, true);
  EXPECT_EQ(stream.CopiesOf(FWindow).size(), 1u);

  // A new layout turns the copies into pixels.
  stream.Record(FManager.WinList(), true, true);
  EXPECT_TRUE(stream.CopiesOf(FWindow).empty());
  EXPECT_EQ(stream.AreaOf(m), flat);
}

TEST_F(ScrollPass, AResetPassReportsNoMove) {
  ShowLines(Ids(1));
  FManager.Capture(false);
  ShowLines(Ids(2));
  FManager.Capture(true);
  EXPECT_TRUE(Mirror(FWindow)->Moves().empty());
}

TEST_F(ScrollPass, NoMovesWhenNotLookedFor) {
  ShowLines(Ids(1));
  FManager.Capture(false);
  FManager.SetFindMoves(false);
  ShowLines(Ids(2));
  FManager.Capture(false);
  EXPECT_TRUE(Mirror(FWindow)->Moves().empty());
  EXPECT_FALSE(PartRects(FWindow).empty());
}

TEST_F(ScrollPass, ACoveredSourceIsNotCopied) {
  ShowLines(Ids(1));
  // The top rows are covered: a copy from there would move what the page may not hold.
  FDesktop.AddWindow({0, 0, 300, 10 + 60});
  FManager.Capture(false);
  ShowLines(Ids(2));
  FManager.Capture(false);
  for (const TScrollMove& move : Mirror(FWindow)->Moves()) {
    EXPECT_GE(move.Source.Top, 60) << "source from a covered row";
    EXPECT_GE(move.Destination().Top, 60);
  }
  EXPECT_EQ(Mirror(FWindow)->Moves().size(), 1u);
}

}  // namespace
}  // namespace qv::test
