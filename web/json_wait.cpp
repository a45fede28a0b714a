#include "web/json_wait.h"

#include <algorithm>

namespace qv {

TJsonWaitStack::TJsonWaitStack(boost::asio::io_context& AIo, TPass APass, IDamageSource* AWake,
                               std::chrono::milliseconds APause)
    : FPass(std::move(APass)), FPacer(AIo, AWake, APause) {}

TJsonWaitStack::~TJsonWaitStack() = default;

void TJsonWaitStack::Push(const std::shared_ptr<THttpConnection>& AConnection, bool AReset) {
  FWaiters.push_back({AConnection, AConnection.get(), AReset});
  FPacer.Cancel();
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
  FPacer.Cancel();
}

void TJsonWaitStack::RunTop() {
  if (FWaiters.empty()) return;
  TWaiter top = FWaiters.back();
  FPacer.PassBegins();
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
  FPacer.Cancel();
  if (FWaiters.empty()) return;
  FPacer.Arm([this] { RunTop(); });
}

}  // namespace qv
