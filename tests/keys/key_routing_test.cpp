// /keyboard and /wheel in the running engine: behind the authentication decision and the
// cross-site refusal like /mouse, routed ignoring letter case, left to the static-file
// answer without a key sink, and /key still 404.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/scripted/recording_key_sink.h"
#include "platform/scripted/recording_mouse_sink.h"
#include "platform/scripted/scripted_desktop.h"
#include "tests/support/loopback_client.h"
#include "web/auth/auth_settings.h"
#include "web/server_engine.h"

namespace qv {
namespace {

// One request on its own connection ("Connection: close"); the whole answer as sent.
std::string Exchange(uint16_t APort, const std::string& ATarget, const std::string& AHeaders = "") {
  return test::ExchangeLoopback(APort, "GET " + ATarget +
                                           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(APort) +
                                           "\r\n" + AHeaders + "Connection: close\r\n\r\n");
}

std::string StatusLine(const std::string& AAnswer) {
  return AAnswer.substr(0, AAnswer.find("\r\n"));
}

class KeyRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("qv-keys-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    TServerEngineCallbacks callbacks;
    callbacks.OnStartResult = [this](const TStartResult&) {
      std::lock_guard lock(FLock);
      FStarted = true;
      FReady.notify_all();
    };
    FEngine =
        std::make_unique<TServerEngine>(FDesktop, FMouse, FClock, FDir.string(), "", "", callbacks);
    FEngine->Start("0");
    std::unique_lock lock(FLock);
    ASSERT_TRUE(FReady.wait_for(lock, std::chrono::seconds(10), [&] { return FStarted; }));
    FPort = FEngine->BoundPort();
    ASSERT_NE(FPort, 0);
  }
  void TearDown() override {
    FEngine.reset();
    std::filesystem::remove_all(FDir);
  }

  std::filesystem::path FDir;
  TScriptedDesktop FDesktop;
  TRecordingMouseSink FMouse{1920, 1080};
  TRecordingKeySink FKeys;
  TSystemClock FClock;
  std::mutex FLock;
  std::condition_variable FReady;
  bool FStarted = false;
  std::unique_ptr<TServerEngine> FEngine;
  uint16_t FPort = 0;
};

TEST_F(KeyRoutingTest, WithoutAKeySinkThePathsAreStaticFiles) {
  EXPECT_EQ(StatusLine(Exchange(FPort, "/keyboard?key=a&code=KeyA&action=down")),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(StatusLine(Exchange(FPort, "/wheel?x=1&y=1&dy=120")), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(FMouse.Events().empty());
}

TEST_F(KeyRoutingTest, AnswersAndRefusals) {
  FEngine->SetKeySink(&FKeys);
  const std::string ok = Exchange(FPort, "/Keyboard?key=a&code=KeyA&action=down");
  EXPECT_EQ(StatusLine(ok), "HTTP/1.1 200 OK");
  EXPECT_NE(ok.find("\r\nContent-Length: 0\r\nPragma: no-cache\r\nExpires: -1\r\n\r\n"),
            std::string::npos)
      << ok;
  EXPECT_EQ(StatusLine(Exchange(FPort, "/WHEEL?x=960&y=540&dy=240")), "HTTP/1.1 200 OK");

  const std::string bad = Exchange(FPort, "/keyboard?key=Nonsense&action=down");
  EXPECT_EQ(StatusLine(bad), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(bad.substr(bad.size() - 18), "unknown key name\r\n");
  EXPECT_EQ(StatusLine(Exchange(FPort, "/keyboard?key=a&code=KeyA&action=up",
                                "Sec-Fetch-Site: cross-site\r\n")),
            "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(StatusLine(Exchange(FPort, "/wheel?x=1&y=1&dy=120", "Origin: http://elsewhere\r\n")),
            "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(StatusLine(Exchange(FPort, "/key?code=65")), "HTTP/1.1 404 Not Found");
  // A point far outside the desktop ends the request without an answer, as /mouse does.
  EXPECT_EQ(Exchange(FPort, "/wheel?x=100000000&y=0&dy=120"), "");

  TAuthSettings digest;
  digest.Mode = TAuthMode::Digest;
  digest.User = "someone";
  FEngine->SetAuthSettings(digest);
  EXPECT_EQ(StatusLine(Exchange(FPort, "/keyboard?key=b&code=KeyB&action=down")),
            "HTTP/1.1 401 Access Denied");
  EXPECT_EQ(StatusLine(Exchange(FPort, "/wheel?x=1&y=1&dy=120")), "HTTP/1.1 401 Access Denied");

  using E = TRecordingKeySink::TEvent;
  FEngine->RunOnEngine([&] {
    EXPECT_EQ(FKeys.Events(), (std::vector<E>{{E::Press, "KeyA", 0x61, true, 0, 0},
                                              {E::Wheel, {}, 0, false, 5, 2}}));
    EXPECT_EQ(
        FMouse.Events(),
        (std::vector<TRecordingMouseSink::TEvent>{{960, 540, TMouseButton::NoButton, false}}));
  });
}

}  // namespace
}  // namespace qv
