// Scroll detection (FindScroll) on a terminal's text scrolled by one line, on a band that
// did not scroll (a typed line: the cost every text change pays), and on a full-screen
// scroll; each beside GetChangedRects over the same pair, the comparison the pass makes
// anyway.

#include <benchmark/benchmark.h>

#include <random>

#include "capture/changed_rects.h"
#include "capture/scroll_detect.h"

namespace qv::bench {
namespace {

constexpr int32_t kLineRows = 13, kCharCols = 6;

// Text lines of a terminal: per character cell a random dark pattern on white in its
// upper ten rows, three blank rows under every line; line k is drawn from seed AFirst + k.
TBitmap Terminal(int32_t AWidth, int32_t AHeight, uint32_t AFirst) {
  TBitmap b(AWidth, AHeight);
  for (int32_t line = 0; line * kLineRows < AHeight; ++line) {
    std::mt19937 random(AFirst + static_cast<uint32_t>(line));
    for (int32_t cell = 0; cell * kCharCols < AWidth; ++cell) {
      if (random() % 5 == 0) continue;  // a space
      for (int32_t y = line * kLineRows; y < std::min(AHeight, line * kLineRows + 10); ++y)
        for (int32_t x = cell * kCharCols; x < std::min(AWidth, (cell + 1) * kCharCols - 1); ++x)
          if (random() % 3 == 0) {
            uint8_t* px = b.ScanLine(y) + x * 4;
            px[0] = px[1] = px[2] = 0;
          }
    }
  }
  return b;
}

struct TPair {
  TBitmap Old, New;
  TRect Band;
};

// Args: 0 an 80 x 24 terminal scrolled one line, 1 the same with only its last line
// changed, 2 a 1920 x 1080 terminal scrolled one line, 3 an 80 x 24 terminal scrolled one
// line whose lines differ only in their first quarter (numbered lines of the same text: the
// changed rows' edges lie far in).
TPair Pair(int64_t AKind) {
  const int32_t w = AKind == 2 ? 1920 : 80 * kCharCols;
  const int32_t h = AKind == 2 ? 1080 : 24 * kLineRows;
  TPair p{Terminal(w, h, 1), AKind == 1 ? Terminal(w, h, 1) : Terminal(w, h, 2), {}};
  if (AKind == 1) {
    const TBitmap typed = Terminal(w, h, 1000);
    p.New.CopyRect(typed, {0, h - kLineRows, w, h}, 0, h - kLineRows);
  }
  if (AKind == 3) p.New.CopyRect(p.Old, {w / 4, 0, w, h}, w / 4, 0);
  const TRectArray changed = GetChangedRects(p.Old, p.New, {0, 0, w, h});
  p.Band = changed.front();
  for (const TRect& c : changed)
    p.Band = {std::min(p.Band.Left, c.Left), std::min(p.Band.Top, c.Top),
              std::max(p.Band.Right, c.Right), std::max(p.Band.Bottom, c.Bottom)};
  return p;
}

void BM_FindScroll(benchmark::State& state) {
  const TPair p = Pair(state.range(0));
  const TRect all{0, 0, p.Old.Width(), p.Old.Height()};
  for (auto _ : state) benchmark::DoNotOptimize(FindScroll(p.Old, p.New, all, p.Band));
  state.SetBytesProcessed(state.iterations() * int64_t{p.Old.Width()} * p.Old.Height() * 4);
}
BENCHMARK(BM_FindScroll)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_GetChangedRects(benchmark::State& state) {
  const TPair p = Pair(state.range(0));
  const TRect all{0, 0, p.Old.Width(), p.Old.Height()};
  for (auto _ : state) benchmark::DoNotOptimize(GetChangedRects(p.Old, p.New, all));
  state.SetBytesProcessed(state.iterations() * int64_t{p.Old.Width()} * p.Old.Height() * 4);
}
BENCHMARK(BM_GetChangedRects)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
}  // namespace qv::bench
