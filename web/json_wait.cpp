#include "web/json_wait.h"

#include <algorithm>
#include <chrono>

#include "web/server_settings.h"

namespace qv {

TJsonWaitStack::TJsonWaitStack(boost::asio::io_context& AIo, TPass APass)
    : FTimer(AIo), FPass(std::move(APass)) {}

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
  ++FTimerGeneration;
}

void TJsonWaitStack::RunTop() {
  if (FWaiters.empty()) return;
  TWaiter top = FWaiters.back();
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
  FTimer.expires_after(std::chrono::milliseconds(kJsonWaitMs));
  FTimer.async_wait([this, generation](boost::system::error_code ec) {
    if (ec || generation != FTimerGeneration) return;
    RunTop();
  });
}

}  // namespace qv
