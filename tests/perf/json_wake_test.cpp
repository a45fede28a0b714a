// The pause of a waiting /json ends when drawing is reported, not only after its 100 ms.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>

#include "web/http_connection.h"
#include "web/json_wait.h"

namespace qv {
namespace {

// Drawing reports through a pipe, as a display connection delivers them.
class TPipeDamage : public IDamageSource {
 public:
  TPipeDamage() { EXPECT_EQ(pipe2(FPipe, O_NONBLOCK | O_CLOEXEC), 0); }
  ~TPipeDamage() override {
    close(FPipe[0]);
    close(FPipe[1]);
  }
  void Draw() {
    FPending = true;
    EXPECT_EQ(write(FPipe[1], "d", 1), 1);
  }
  TDamage TakeDamage() override {
    char buffer[16];
    while (read(FPipe[0], buffer, sizeof buffer) > 0) {
    }
    FPending = false;
    return {};
  }
  int WakeDescriptor() const override { return FPipe[0]; }
  bool DamagePending() override { return FPending; }

 private:
  int FPipe[2] = {-1, -1};
  bool FPending = false;
};

class TNoRouter : public IRequestRouter {
 public:
  void HandleRequest(const std::shared_ptr<THttpConnection>&, const THttpRequest&) override {}
  void ConnectionClosed(THttpConnection&) override {}
};

struct JsonWake : ::testing::Test {
  // Far below the 100 ms pause: a pass in this time can only have come from the wake.
  static constexpr std::chrono::milliseconds kWell{40};

  boost::asio::io_context FIo;
  TPipeDamage FDamage;
  TNoRouter FRouter;
  std::shared_ptr<THttpConnection> FConnection =
      std::make_shared<THttpConnection>(boost::asio::ip::tcp::socket(FIo), FRouter);
  int FPasses = 0;
  std::function<void()> FDuringPass;
  TJsonWaitStack FStack{FIo,
                        [this](const std::shared_ptr<THttpConnection>&, bool) {
                          ++FPasses;
                          FDamage.TakeDamage();
                          if (FDuringPass) FDuringPass();
                          return FPasses >= 3;
                        },
                        &FDamage};
};

TEST_F(JsonWake, DrawingDuringThePauseStartsThePassAtOnce) {
  FStack.Push(FConnection, false);
  EXPECT_EQ(FPasses, 1);
  FIo.poll();
  EXPECT_EQ(FPasses, 1);  // nothing drawn: still pausing
  FDamage.Draw();
  FIo.run_for(kWell);
  EXPECT_EQ(FPasses, 2);
  EXPECT_EQ(FStack.Size(), 1u);
}

TEST_F(JsonWake, DrawingDuringAPassMakesThePauseEndAtOnce) {
  FDuringPass = [this] {
    if (FPasses == 1) FDamage.Draw();
  };
  FStack.Push(FConnection, false);
  FIo.run_for(kWell);
  EXPECT_EQ(FPasses, 2);
}

}  // namespace
}  // namespace qv
