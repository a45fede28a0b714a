#pragma once
// The change wait of /json as a stack of waiters on the engine thread. Only the newest
// waiter runs capture passes, with a pause of 100 ms after each pass that found nothing;
// when it is answered or its connection closes, the one below resumes. Waiters are thus
// answered newest first and the passes stay at about ten a second however many wait.

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "platform/damage_source.h"
#include "web/pass_pacer.h"
#include "web/server_periods.h"

namespace qv {

class THttpConnection;

class TJsonWaitStack {
 public:
  // Runs one pass for a waiter; true when the waiter is done (answered, or its connection
  // closed) and leaves the stack.
  using TPass = std::function<bool(const std::shared_ptr<THttpConnection>&, bool AReset)>;

  // With AWake (reports of drawing on the desktop), a pause ends as soon as something is
  // drawn; without drawing it still lasts its 100 ms.
  // APause: the pause after a pass that found nothing.
  TJsonWaitStack(boost::asio::io_context& AIo, TPass APass, IDamageSource* AWake = nullptr,
                 std::chrono::milliseconds APause = TServerPeriods().JsonWait);
  ~TJsonWaitStack();

  // A new waiter on top; its first pass runs at once.
  void Push(const std::shared_ptr<THttpConnection>& AConnection, bool AReset);
  // The waiter of a closed connection leaves the stack wherever it is.
  void Remove(const THttpConnection& AConnection);
  void Clear();
  size_t Size() const { return FWaiters.size(); }

 private:
  struct TWaiter {
    std::weak_ptr<THttpConnection> Connection;
    const THttpConnection* Key;
    bool Reset;
  };

  void RunTop();
  void ArmTimer();

  TPass FPass;
  std::vector<TWaiter> FWaiters;  // back() is the newest
  TPassPacer FPacer;
};

}  // namespace qv
