// The engine in-process: start outcomes and their status texts, stop, the authentication
// decision ahead of every handler, and teardown while a /json request waits.
#include "web/server_engine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "capture/mirror_manager.h"
#include "platform/scripted/recording_mouse_sink.h"
#include "platform/scripted/scripted_desktop.h"
#include "tests/support/loopback_client.h"
#include "web/auth/auth_settings.h"

namespace qv {
namespace {

// Collects what the engine reports, for the test thread to wait on.
class TReports {
 public:
  TServerEngineCallbacks Callbacks() {
    TServerEngineCallbacks c;
    c.OnStatus = [this](const std::string& s) { Push("status " + s); };
    c.OnStartResult = [this](const TStartResult& r) {
      Push("start " + std::to_string(static_cast<int>(r.Outcome)) + " " + r.ClassName);
    };
    c.OnStopped = [this] { Push("stopped"); };
    return c;
  }
  std::string Next() {
    std::unique_lock<std::mutex> lock(FLock);
    EXPECT_TRUE(FReady.wait_for(lock, std::chrono::seconds(10), [&] { return !FItems.empty(); }));
    if (FItems.empty()) return "";
    std::string s = FItems.front();
    FItems.pop_front();
    return s;
  }

 private:
  void Push(const std::string& s) {
    std::lock_guard<std::mutex> lock(FLock);
    FItems.push_back(s);
    FReady.notify_all();
  }
  std::mutex FLock;
  std::condition_variable FReady;
  std::deque<std::string> FItems;
};

using test::ConnectLoopback;
using test::ExchangeLoopback;

class ServerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("qv-engine-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    FWindow = FDesktop.AddWindow(TRect{0, 0, 100, 100});
    FDesktop.Fill(FWindow, TRect{0, 0, 100, 100}, 0x336699);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  std::unique_ptr<TServerEngine> Make() {
    return std::make_unique<TServerEngine>(FDesktop, FMouse, FClock, FDir.string(), "", "",
                                           FReports.Callbacks());
  }

  std::filesystem::path FDir;
  TScriptedDesktop FDesktop;
  TRecordingMouseSink FMouse;
  TSystemClock FClock;
  TReports FReports;
  TWindowId FWindow = 0;
};

// The engine keeps the Debug folder of its program folder: a new engine empties it of an
// earlier run's files (folders stay), and every document is dumped there.
TEST_F(ServerEngineTest, DebugFolderIsEmptiedAtTheStartAndGetsEveryDocument) {
  const std::filesystem::path debug = FDir / "Debug";
  std::filesystem::create_directories(debug / "keep");
  std::ofstream(debug / "007_json.js") << "an earlier run's";
  auto engine = Make();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(debug))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"keep"});
  std::string document;
  engine->RunOnEngine([&] {
    engine->MirrorManager().Capture(true);
    document = engine->MirrorManager().getJson("");
  });
  std::ifstream dumped(debug / "001_json.js", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dumped), {}), document);
}

TEST_F(ServerEngineTest, StartOutcomesAndStop) {
  auto engine = Make();
  bool jpeg = false, canvas = false, embedded = false;
  engine->RunOnEngine([&] {
    jpeg = engine->MirrorManager().UseJpeg();
    canvas = engine->MirrorManager().UseCanvas();
    embedded = engine->MirrorManager().EmbeddedImage();
  });
  EXPECT_TRUE(jpeg && canvas && embedded);

  // "0" lets the system pick a free port, and the status names the one it picked.
  engine->Start(" \t0\r\n");
  const std::string listening = FReports.Next();
  EXPECT_EQ(FReports.Next(), "start 0 ");
  uint16_t port = engine->BoundPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(listening, "status Listening on port " + std::to_string(port));

  auto other = Make();
  other->Start(std::to_string(port));
  EXPECT_EQ(FReports.Next(), "status **** Port " + std::to_string(port) +
                                 " already used by another application ****");
  EXPECT_EQ(FReports.Next(), "start 1 ESocketException");
  EXPECT_EQ(other->BoundPort(), 0);

  other->Start("70000");
  EXPECT_EQ(FReports.Next(), "status **** ESocketException: Invalid port '70000' ****");
  EXPECT_EQ(FReports.Next(), "start 3 ESocketException");

  if (geteuid() != 0) {
    other->Start("80");
    EXPECT_EQ(FReports.Next(),
              "status **** ESocketException: Permission denied to listen on port 80: ports below "
              "1024 need administrator (root) privileges; use a port such as 8080 ****");
    EXPECT_EQ(FReports.Next(), "start 2 ESocketException");
  }

  engine->Stop();
  EXPECT_EQ(FReports.Next(), "status Server stopped");
  EXPECT_EQ(FReports.Next(), "stopped");
  EXPECT_EQ(engine->BoundPort(), 0);
  EXPECT_LT(ConnectLoopback(port), 0);
}

TEST_F(ServerEngineTest, RefusedRequestsReachNoHandler) {
  auto engine = Make();
  TAuthSettings digest;
  digest.Mode = TAuthMode::Digest;
  digest.User = "user";
  digest.Password = "pw";
  engine->SetAuthSettings(digest);
  engine->Start("0");
  FReports.Next();
  FReports.Next();
  uint16_t port = engine->BoundPort();
  for (const char* target : {"/json?reset", "/mouse?x=5", "/", "/img?id=x", "/key"}) {
    std::string answer =
        ExchangeLoopback(port, std::string("GET ") + target +
                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 401 ", 0), 0u) << target << answer;
    EXPECT_NE(answer.find("\r\nWWW-Authenticate: Digest "), std::string::npos) << target;
  }
  engine->RunOnEngine([&] {
    EXPECT_TRUE(FDesktop.CopyCalls().empty());  // no capture pass ran
    EXPECT_TRUE(FMouse.Events().empty());
  });

  engine->SetAuthSettings(TAuthSettings{});  // back to None: the next request is served
  std::string answer =
      ExchangeLoopback(port, "GET /mouse HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
}

TEST_F(ServerEngineTest, TeardownWhileJsonWaits) {
  auto engine = Make();
  engine->Start("0");
  FReports.Next();
  FReports.Next();
  uint16_t port = engine->BoundPort();
  ExchangeLoopback(port,
                   "GET /json?reset HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  int waiting = ConnectLoopback(port);
  ASSERT_GE(waiting, 0);
  const std::string request = "GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  send(waiting, request.data(), request.size(), 0);
  // The engine answers the request above only after this runs, so it is waiting now.
  engine->RunOnEngine([] {});
  engine.reset();
  char c;
  EXPECT_EQ(recv(waiting, &c, 1, 0), 0);  // closed, never answered
  close(waiting);
}

}  // namespace
}  // namespace qv
