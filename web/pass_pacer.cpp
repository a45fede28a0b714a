#include "web/pass_pacer.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// Drawing that goes on and on (an animation) wakes the wait at most this often.
constexpr auto kMinWakeGap = std::chrono::milliseconds(5);

}  // namespace

TPassPacer::TPassPacer(boost::asio::io_context& AIo, IDamageSource* AWake,
                       std::chrono::milliseconds APause)
    : FTimer(AIo), FWake(AWake), FPause(APause) {
  // A descriptor of our own: the desktop keeps and closes its own.
  const int fd = FWake ? FWake->WakeDescriptor() : -1;
  if (fd >= 0)
    if (const int own = dup(fd); own >= 0) FWakeDescriptor.emplace(AIo, own);
}

void TPassPacer::Cancel() {
  FTimer.cancel();
  if (FWakeDescriptor) FWakeDescriptor->cancel();
  FRun = nullptr;
  ++FGeneration;
}

void TPassPacer::Arm(std::function<void()> ARun) {
  Cancel();
  FRun = std::move(ARun);
  const unsigned generation = FGeneration;
  FTimer.expires_after(FPause);
  FTimer.async_wait([this, generation](boost::system::error_code ec) {
    if (!ec) Fire(generation);
  });
  ArmWake(generation);
}

void TPassPacer::Fire(unsigned AGeneration) {
  if (AGeneration != FGeneration || !FRun) return;
  std::function<void()> run = std::move(FRun);
  Cancel();
  run();
}

void TPassPacer::ArmWake(unsigned AGeneration) {
  if (!FWakeDescriptor || FWake->WakeDescriptor() < 0) return;
  if (FWake->DamagePending()) {
    // The pause ends now (or once the shortest gap between passes is over).
    FTimer.expires_at(std::max(std::chrono::steady_clock::now(), FLastPass + kMinWakeGap));
    FTimer.async_wait([this, AGeneration](boost::system::error_code ec) {
      if (!ec) Fire(AGeneration);
    });
    return;
  }
  FWakeDescriptor->cancel();
  FWakeDescriptor->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                              [this, AGeneration](boost::system::error_code ec) {
                                if (ec || AGeneration != FGeneration) return;
                                ArmWake(AGeneration);
                              });
}

}  // namespace qv
