// Capture passes over a real 1920x1080 desktop (Xvfb, 8 windows in a 4 x 2 grid with the
// background showing in the gaps between them, each a gradient with a line of text): an idle pass
// with drawing reports against a full pass, a pass after one 200x200 recolour, and a reset pass
// with PNG parts (encoded on the pool).
//   build-*/bin/qv_perf_bench
//   taskset -c 0,1 build-*/bin/qv_perf_bench --benchmark_filter=Reset

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "capture/encode_pool.h"
#include "capture/mirror_manager.h"
#include "capture/part_memo.h"
#include "platform/clock.h"
#include "platform/x11/x11_desktop.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGap = 8;  // background around each window

qv::test::TXvfbOptions SceneOptions() {
  qv::test::TXvfbOptions options;
  options.Width = kWidth;
  options.Height = kHeight;
  options.WindowManager = false;
  return options;
}

struct TScene {
  qv::test::TXvfbServer Server{SceneOptions()};
  qv::test::TTestWindowClient Windows{Server.DisplayName()};
  TScene() {
    for (int i = 0; i < 8; ++i) {
      std::string name = "tile" + std::to_string(i);
      Windows.Open(name, (i % 4) * 480 + kGap, (i / 4) * 540 + kGap, 480 - 2 * kGap, 540 - 2 * kGap,
                   "808080");
      Windows.Do("gradient " + name);
      Windows.Do("text " + name + " 20 40 window " + std::to_string(i));
    }
  }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

struct TWatcher {
  explicit TWatcher(bool ATracked) : Desktop(Scene().Server.DisplayName().c_str()) {
    if (!ATracked) Manager.SetDamageSource(nullptr);
  }
  bool Settled() {
    Manager.Capture(true);
    for (int i = 0; i < 10 && Manager.Capture(false); ++i) {
    }
    // The eight windows, and the background where the desktop lists it.
    return Manager.WinList().size() >= 8 && !Manager.Capture(false);
  }
  qv::TX11Desktop Desktop;
  qv::TMirrorManager Manager{Desktop, qv::TSystemClock::Instance()};
};

void BM_IdlePass(benchmark::State& state) {
  const bool tracked = state.range(0) != 0;
  TWatcher w(tracked);
  if (!w.Settled() || (tracked && !w.Manager.DamageSource())) {
    state.SkipWithError("desktop not as expected");
    return;
  }
  int64_t changes = 0;
  for (auto _ : state) changes += w.Manager.Capture(false);
  state.counters["changed_passes"] = static_cast<double>(changes);
  state.SetLabel(tracked ? "drawing reports" : "full pass");
}
BENCHMARK(BM_IdlePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One 200x200 recolour in one window, then the pass that finds it (JPEG parts, as the
// pages ask for).
void BM_RecolourPass(benchmark::State& state) {
  const bool tracked = state.range(0) != 0;
  TWatcher w(tracked);
  if (!w.Settled()) {
    state.SkipWithError("desktop not as expected");
    return;
  }
  int64_t changes = 0;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene().Windows.Do(std::string("fill tile5 100 100 200 200 ") +
                       ((++i & 1) ? "ff0000" : "0000ff"));
    state.ResumeTiming();
    changes += w.Manager.Capture(false);
  }
  state.counters["changed_passes"] = static_cast<double>(changes);
  state.SetLabel(tracked ? "drawing reports" : "full pass");
}
BENCHMARK(BM_RecolourPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole picture again with PNG parts: what /json?reset costs the capture engine, with
// every part encoded (cold) or every part encoded before, as for a second viewer (warm).
void BM_ResetPassPng(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  TWatcher w(true);
  if (!w.Settled()) {
    state.SkipWithError("desktop not as expected");
    return;
  }
  w.Manager.SetUseJpeg(false);
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      w.Manager.PartMemo().Clear();
      state.ResumeTiming();
    }
    w.Manager.Capture(true);
    for (const auto& m : w.Manager.WinList())
      for (const auto& p : m->DiffStreamList()) bytes += static_cast<int64_t>(p->Stream().size());
  }
  state.counters["png_bytes_per_pass"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["workers"] = w.Manager.EncodePool().ThreadCount();
  state.SetLabel(warm ? "warm" : "cold");
}
BENCHMARK(BM_ResetPassPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
