// Building frame documents: a desktop of windows whose parts are waiting, in both image modes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "capture/debug_dump.h"
#include "capture/mirror_manager.h"
#include "platform/scripted/scripted_desktop.h"

namespace {

constexpr int kWindows = 12;
constexpr int kPartsPerWindow = 8;

class TDocumentBench {
 public:
  explicit TDocumentBench(size_t APartBytes) : FPart(APartBytes, '\x5a') {
    std::string dir = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    FProgramDir = dir + "/";
    for (int i = 0; i < kWindows; ++i) {
      FDesktop.AddWindow(qv::TRect{20 * i, 10 * i, 20 * i + 640, 10 * i + 480});
    }
    // A Debug folder that does not exist, looked up at every document as the server's is.
    FDebug = std::make_unique<qv::TDebugDump>(FProgramDir);
    FManager = std::make_unique<qv::TMirrorManager>(FDesktop, FClock, FDebug.get());
    FManager->Capture(false);  // white windows: mirrors, no parts
  }
  ~TDocumentBench() { std::filesystem::remove_all(FProgramDir); }

  void StageParts() {
    for (const auto& m : FManager->WinList()) {
      for (int p = 0; p < kPartsPerWindow; ++p) {
        auto part = std::make_unique<qv::TImagePart>(qv::TRect{0, 10 * p, 640, 10 * p + 10}, "png");
        part->Stream() = FPart;
        m->DiffStreamList().push_back(std::move(part));
      }
    }
  }
  qv::TMirrorManager& Manager() { return *FManager; }
  size_t BytesPerDocument() const { return FPart.size() * kWindows * kPartsPerWindow; }

 private:
  std::string FPart;
  std::string FProgramDir;
  qv::TManualClock FClock;
  qv::TScriptedDesktop FDesktop;
  std::unique_ptr<qv::TDebugDump> FDebug;
  std::unique_ptr<qv::TMirrorManager> FManager;
};

void BM_GetJson(benchmark::State& state) {
  TDocumentBench bench(static_cast<size_t>(state.range(0)));
  bench.Manager().SetEmbeddedImage(state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    bench.StageParts();
    bench.Manager().ClearCache();
    state.ResumeTiming();
    std::string doc = bench.Manager().getJson("");
    benchmark::DoNotOptimize(doc.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench.BytesPerDocument()));
  state.SetLabel(state.range(1) ? "embedded" : "cached");
}
// 96 parts of 2 KiB (small changes) and of 64 KiB (large changed blocks).
BENCHMARK(BM_GetJson)
    ->Args({2 << 10, 1})
    ->Args({2 << 10, 0})
    ->Args({64 << 10, 1})
    ->Args({64 << 10, 0});

}  // namespace
