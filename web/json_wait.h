#pragma once
// The change wait of /json as a stack of waiters on the engine thread. Only the newest
// waiter runs capture passes, with a pause of 100 ms after each pass that found nothing;
// when it is answered or its connection closes, the one below resumes. Waiters are thus
// answered newest first and the passes stay at about ten a second however many wait.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

class THttpConnection;

class TJsonWaitStack {
 public:
  // Runs one pass for a waiter; true when the waiter is done (answered, or its connection
  // closed) and leaves the stack.
  using TPass = std::function<bool(const std::shared_ptr<THttpConnection>&, bool AReset)>;

  TJsonWaitStack(boost::asio::io_context& AIo, TPass APass);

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

  boost::asio::steady_timer FTimer;
  TPass FPass;
  std::vector<TWaiter> FWaiters;  // back() is the newest
  unsigned FTimerGeneration = 0;
};

}  // namespace qv
