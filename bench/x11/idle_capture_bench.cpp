// An idle capture pass over a real 1920x1080 desktop (8 windows tiling it 4 x 2, nothing
// changing) against its floor: one full-screen XShm read plus one full-screen memcmp.
//   build-*/bin/qv_x11_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/mirror_manager.h"
#include "platform/clock.h"
#include "platform/x11/x11_desktop.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct TDesktopSetup {
  qv::test::TXvfbServer Server{{kWidth, kHeight, false}};
  qv::test::TTestWindowClient Windows{Server.DisplayName()};
  TDesktopSetup() {
    for (int i = 0; i < 8; ++i) {
      std::string name = "tile" + std::to_string(i);
      Windows.Open(name, (i % 4) * 480, (i / 4) * 540, 480, 540, "808080");
      Windows.Do("gradient " + name);
      Windows.Do("text " + name + " 20 40 window " + std::to_string(i));
    }
  }
};

TDesktopSetup& Desktop() {
  static TDesktopSetup setup;
  return setup;
}

// AFullRead: every pass reads and compares every window (drawing reports switched off, as
// QV_NO_DAMAGE=1 does); otherwise the passes use the server's drawing reports.
void IdleCapturePass(benchmark::State& state, bool AFullRead) {
  TDesktopSetup& setup = Desktop();
  if (AFullRead) setenv("QV_NO_DAMAGE", "1", 1);
  qv::TX11Desktop desktop(setup.Server.DisplayName().c_str());
  qv::TMirrorManager manager(desktop, qv::TSystemClock::Instance());
  if (AFullRead) unsetenv("QV_NO_DAMAGE");
  manager.Capture(true);
  for (int i = 0; i < 10 && manager.Capture(false); ++i) {
  }
  if (manager.WinList().size() != 8 || !desktop.UsesSharedMemory()) {
    state.SkipWithError("desktop not as expected");
    return;
  }
  int64_t changes = 0;
  for (auto _ : state) changes += manager.Capture(false);
  state.counters["changed_passes"] = static_cast<double>(changes);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void BM_IdleCapturePass(benchmark::State& state) {
  IdleCapturePass(state, false);
}
BENCHMARK(BM_IdleCapturePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleCapturePassFullRead(benchmark::State& state) {
  IdleCapturePass(state, true);
}
BENCHMARK(BM_IdleCapturePassFullRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorShmReadAndMemcmp(benchmark::State& state) {
  TDesktopSetup& setup = Desktop();
  xcb_connection_t* conn = xcb_connect(setup.Server.DisplayName().c_str(), nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  const size_t bytes = size_t{kWidth} * kHeight * 4;
  int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  auto* shm = static_cast<uint8_t*>(shmat(id, nullptr, 0));
  uint32_t seg = xcb_generate_id(conn);
  std::free(xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, id, 0)));
  shmctl(id, IPC_RMID, nullptr);
  auto read = [&] {
    std::free(xcb_shm_get_image_reply(conn,
                                      xcb_shm_get_image(conn, screen->root, 0, 0, kWidth, kHeight,
                                                        ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                                      nullptr));
  };
  read();
  std::vector<uint8_t> reference(shm, shm + bytes);
  int64_t differ = 0;
  for (auto _ : state) {
    read();
    differ += std::memcmp(reference.data(), shm, bytes) != 0;
  }
  state.counters["differing_reads"] = static_cast<double>(differ);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  std::free(xcb_request_check(conn, xcb_shm_detach_checked(conn, seg)));
  shmdt(shm);
  xcb_disconnect(conn);
}
BENCHMARK(BM_FloorShmReadAndMemcmp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
