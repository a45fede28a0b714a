// Viewers' documents after one pass: N viewers with the same areas to be sent (they share one
// text) against N viewers whose areas differ by a small unchanged rectangle each (each
// document is cut from the memo and written out on its own). Embedded PNG parts of a
// text-like picture, a change of a few lines per pass.

#include <benchmark/benchmark.h>

#include <string>

#include "capture/mirror_manager.h"
#include "capture/viewer_pending.h"
#include "platform/scripted/scripted_desktop.h"

namespace {

constexpr int kWindows = 6;

class TViewerBench {
 public:
  TViewerBench() {
    for (int i = 0; i < kWindows; ++i)
      FWindows[i] = FDesktop.AddWindow(qv::TRect{30 * i, 20 * i, 30 * i + 640, 20 * i + 400});
    // Stripes like lines of text, so the parts are not trivially small.
    for (int y = 0; y < 400; y += 4)
      for (qv::TWindowId w : FWindows) FDesktop.Fill(w, qv::TRect{0, y, 600, y + 2}, 0x202020);
    FManager.SetUseJpeg(false);
    FManager.SetEmbeddedImage(true);
    FManager.Capture(false);
  }

  // A pass that finds a change of a few lines in the top-most window.
  void Change(int ARound) {
    const uint32_t colour = 0x101010 * static_cast<uint32_t>(ARound % 15 + 1);
    FDesktop.Fill(FWindows[kWindows - 1], qv::TRect{0, 100, 600, 160}, colour);
    FManager.Capture(false);
  }

  // What viewer AViewer has to be sent: what the pass found, as the server records it, and
  // with ADiffer lines of the bottom window of its own (unchanged, so in the memo).
  qv::TViewerPending Pending(int AViewer, bool ADiffer) {
    qv::TViewerPending pending(false);
    pending.Record(FManager.WinList(), false);
    if (ADiffer)
      pending.Areas[FWindows[0]] = qv::TRegion(qv::TRect{0, 4 * AViewer, 64, 4 * AViewer + 2});
    return pending;
  }

  qv::TMirrorManager& Manager() { return FManager; }

 private:
  qv::TManualClock FClock;
  qv::TScriptedDesktop FDesktop;
  qv::TWindowId FWindows[kWindows];
  qv::TMirrorManager FManager{FDesktop, FClock};
};

void BM_ViewerDocuments(benchmark::State& state) {
  const int viewers = static_cast<int>(state.range(0));
  const bool differ = state.range(1) != 0;
  TViewerBench bench;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.Change(++round);
    state.ResumeTiming();
    for (int v = 0; v < viewers; ++v) {
      qv::TViewerPending pending = bench.Pending(v, differ);
      std::string doc = bench.Manager().getJsonFor(pending, "");
      benchmark::DoNotOptimize(doc.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * viewers);
  state.SetLabel(differ ? "areas differ" : "same areas");
}
BENCHMARK(BM_ViewerDocuments)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({8, 1})
    ->Args({32, 1});

}  // namespace
