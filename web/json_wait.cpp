#include "web/json_wait.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

// Drawing that goes on and on (an animation) wakes the wait at most this often.
constexpr auto kMinWakeGap = std::chrono::milliseconds(5);

}  // namespace

TJsonWaitStack::TJsonWaitStack(boost::asio::io_context& AIo, TPass APass, IDamageSource* AWake,
                               std::chrono::milliseconds APause)
    : FTimer(AIo), FPass(std::move(APass)), FWake(AWake), FPause(APause) {
  // A descriptor of our own: the desktop keeps and closes its own.
  const int fd = FWake ? FWake->WakeDescriptor() : -1;
  if (fd >= 0)
    if (const int own = dup(fd); own >= 0) FWakeDescriptor.emplace(AIo, own);
}

TJsonWaitStack::~TJsonWaitStack() = default;

void TJsonWaitStack::Push(const std::shared_ptr<THttpConnection>& AConnection, bool AReset) {
  FWaiters.push_back({AConnection, AConnection.get(), AReset});
  FTimer.cancel();
  ++FTimerGeneration;
  RunTop();
}

void TJsonWaitStack::Remove(const THttpConnection& AConnection) {
  auto it = std::find_if(FWaiters.begin(), FWaiters.end(),
                         [&](const TWaiter& w) { return w.Key == &AConnection; });
  if (it == FWaiters.end()) return;
  bool wasTop = std::next(it) == FWaiters.end();
  FWaiters.erase(it);
  if (wasTop) ArmTimer();
}

void TJsonWaitStack::Clear() {
  FWaiters.clear();
  FTimer.cancel();
  if (FWakeDescriptor) FWakeDescriptor->cancel();
  ++FTimerGeneration;
}

void TJsonWaitStack::RunTop() {
  if (FWaiters.empty()) return;
  TWaiter top = FWaiters.back();
  FLastPass = std::chrono::steady_clock::now();
  std::shared_ptr<THttpConnection> connection = top.Connection.lock();
  bool done = !connection || FPass(connection, top.Reset);
  if (done) {
    // The pass may already have removed it (its connection closed during the pass).
    if (!FWaiters.empty() && FWaiters.back().Key == top.Key) {
      FWaiters.pop_back();
      ArmTimer();
    }
  } else if (!FWaiters.empty() && FWaiters.back().Key == top.Key) {
    ArmTimer();
  }
}

void TJsonWaitStack::ArmTimer() {
  FTimer.cancel();
  unsigned generation = ++FTimerGeneration;
  if (FWaiters.empty()) return;
  FTimer.expires_after(FPause);
  FTimer.async_wait([this, generation](boost::system::error_code ec) {
    if (ec || generation != FTimerGeneration) return;
    RunTop();
  });
  ArmWake(generation);
}

void TJsonWaitStack::ArmWake(unsigned AGeneration) {
  if (!FWakeDescriptor || FWake->WakeDescriptor() < 0) return;
  if (FWake->DamagePending()) {
    // The pause ends now (or once the shortest gap between passes is over).
    FTimer.expires_at(std::max(std::chrono::steady_clock::now(), FLastPass + kMinWakeGap));
    FTimer.async_wait([this, AGeneration](boost::system::error_code ec) {
      if (ec || AGeneration != FTimerGeneration) return;
      RunTop();
    });
    return;
  }
  FWakeDescriptor->cancel();
  FWakeDescriptor->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                              [this, AGeneration](boost::system::error_code ec) {
                                if (ec || AGeneration != FTimerGeneration) return;
                                ArmWake(AGeneration);
                              });
}

}  // namespace qv
