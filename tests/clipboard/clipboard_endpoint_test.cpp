// /clipboard in the running engine over a scripted clipboard: the long-poll of desktop
// texts, the POST of browser texts with its limits, the directions of each mode, the echo
// that is no news, and the same authentication and cross-site refusals as the input.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/scripted/recording_mouse_sink.h"
#include "platform/scripted/scripted_clipboard.h"
#include "platform/scripted/scripted_desktop.h"
#include "tests/support/loopback_client.h"
#include "web/auth/auth_settings.h"
#include "web/server_engine.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMiB = 1024 * 1024;

struct TAnswer {
  std::string Raw;
  std::string Status() const { return Raw.substr(0, Raw.find("\r\n")); }
  // The value of a header line, or "<none>".
  std::string Header(const std::string& AName) const {
    const std::string head = Raw.substr(0, Raw.find("\r\n\r\n") + 2);
    const size_t at = head.find("\r\n" + AName + ": ");
    if (at == std::string::npos) return "<none>";
    const size_t from = at + 4 + AName.size();
    return head.substr(from, head.find("\r\n", from) - from);
  }
  std::string Body() const {
    const size_t at = Raw.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : Raw.substr(at + 4);
  }
};

class ClipboardEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // a body sent to a closed connection
    FDir = std::filesystem::temp_directory_path() / ("qv-clipboard-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    // Short enough for the waits that end empty, long enough for a text copied meanwhile.
    TServerPeriods periods;
    periods.ClipboardWait = 500ms;
    StartEngine(periods);
  }

  void StartEngine(const TServerPeriods& APeriods) {
    FEngine.reset();
    FStarted = false;
    TServerEngineCallbacks callbacks;
    callbacks.OnStatus = [this](const std::string& ALine) {
      std::lock_guard lock(FLock);
      if (ALine.rfind("****", 0) == 0) FStatus.push_back(ALine);
    };
    callbacks.OnStartResult = [this](const TStartResult&) {
      std::lock_guard lock(FLock);
      FStarted = true;
      FReady.notify_all();
    };
    FEngine = std::make_unique<TServerEngine>(FDesktop, FMouse, FClock, FDir.string(), "", "",
                                              callbacks, "", APeriods);
    FEngine->Start("0");
    std::unique_lock lock(FLock);
    ASSERT_TRUE(FReady.wait_for(lock, 10s, [&] { return FStarted; }));
    FPort = FEngine->BoundPort();
    ASSERT_NE(FPort, 0);
  }
  void TearDown() override {
    FEngine.reset();
    std::filesystem::remove_all(FDir);
  }

  void Share(TClipboardMode AMode) { FEngine->SetClipboard(&FClipboard, AMode); }

  TAnswer Request(const std::string& AMethod, const std::string& ATarget,
                  const std::string& ABody = "", const std::string& AHeaders = "") {
    std::string request = AMethod + " " + ATarget +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) + "\r\n" +
                          AHeaders + "Connection: close\r\n";
    if (AMethod == "POST") request += "Content-Length: " + std::to_string(ABody.size()) + "\r\n";
    return {test::ExchangeLoopback(FPort, request + "\r\n" + ABody)};
  }
  TAnswer Get(const std::string& ATarget) { return Request("GET", ATarget); }
  TAnswer Post(const std::string& ABody) { return Request("POST", "/clipboard", ABody); }
  std::future<TAnswer> GetLater(const std::string& ATarget) {
    return std::async(std::launch::async, [this, ATarget] { return Get(ATarget); });
  }

  std::filesystem::path FDir;
  TScriptedDesktop FDesktop;
  TRecordingMouseSink FMouse{1920, 1080};
  TSystemClock FClock;
  TScriptedClipboard FClipboard;
  std::mutex FLock;
  std::condition_variable FReady;
  bool FStarted = false;
  std::vector<std::string> FStatus;  // the failure lines
  std::unique_ptr<TServerEngine> FEngine;
  uint16_t FPort = 0;
};

TEST_F(ClipboardEndpointTest, FirstGetGivesNumberAndModeAtOnce) {
  Share(TClipboardMode::Both);
  const TAnswer a = Get("/clipboard");
  EXPECT_EQ(a.Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(a.Header("X-Clipboard-Seq"), "0");
  EXPECT_EQ(a.Header("X-Clipboard-State"), "none");
  EXPECT_EQ(a.Header("X-Clipboard-Mode"), "Both");
  EXPECT_EQ(a.Header("Cache-Control"), "no-store");
  EXPECT_EQ(a.Body(), "");
}

TEST_F(ClipboardEndpointTest, WaitingViewersGetTheNextDesktopText) {
  Share(TClipboardMode::Both);
  auto first = GetLater("/clipboard?after=0");
  auto second = GetLater("/clipboard?after=0");
  std::this_thread::sleep_for(200ms);  // both waiting (answered the same way if not yet)
  const std::string text = "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad\r\nline\n";
  FClipboard.Copy(text);
  for (auto* f : {&first, &second}) {
    const TAnswer a = f->get();
    EXPECT_EQ(a.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(a.Header("X-Clipboard-Seq"), "1");
    EXPECT_EQ(a.Header("X-Clipboard-State"), "text");
    EXPECT_EQ(a.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(a.Body(), text);
  }
  // A viewer that asks later with an older number gets it at once.
  EXPECT_EQ(Get("/clipboard?after=0").Body(), text);
}

TEST_F(ClipboardEndpointTest, WaitEndsAfterItsPeriodWithNothingNew) {
  Share(TClipboardMode::Both);
  const TAnswer a = Get("/clipboard?after=0");
  EXPECT_EQ(a.Header("X-Clipboard-State"), "none");
  EXPECT_EQ(a.Header("X-Clipboard-Seq"), "0");
}

TEST_F(ClipboardEndpointTest, WaitEndsBeforeTheIdleLimitClosesTheConnection) {
  TServerPeriods periods;  // the clipboard's own wait of 5 s would outlast the idle limit
  periods.KeepAlive = 400ms;
  periods.IdleSweep = 50ms;
  StartEngine(periods);
  Share(TClipboardMode::Both);
  EXPECT_EQ(Get("/clipboard?after=0").Header("X-Clipboard-State"), "none");
}

TEST_F(ClipboardEndpointTest, NumbersAViewerCannotHaveAreAnsweredAtOnce) {
  Share(TClipboardMode::Both);
  // From before a restart of the program: the viewer starts again from the number it gets.
  const TAnswer ahead = Get("/clipboard?after=57");
  EXPECT_EQ(ahead.Header("X-Clipboard-State"), "none");
  EXPECT_EQ(ahead.Header("X-Clipboard-Seq"), "0");
  for (const char* bad : {"abc", "-1", "1e3", "99999999999999999999"}) {
    EXPECT_EQ(Get(std::string("/clipboard?after=") + bad).Status(), "HTTP/1.1 400 Bad Request")
        << bad;
  }
}

TEST_F(ClipboardEndpointTest, DesktopTextOverTheLimitIsAnnouncedNotSent) {
  Share(TClipboardMode::Both);
  FClipboard.Copy("", kMiB + 1);
  const TAnswer a = Get("/clipboard?after=0");
  EXPECT_EQ(a.Header("X-Clipboard-State"), "too-long");
  EXPECT_EQ(a.Header("X-Clipboard-Size"), std::to_string(kMiB + 1));
  EXPECT_EQ(a.Body(), "");
}

TEST_F(ClipboardEndpointTest, PostedTexts) {
  Share(TClipboardMode::Both);
  const std::string mib(kMiB, 'a');
  struct TCase {
    const char* Name;
    std::string Body;
    const char* Status;  // empty: the connection closes without an answer
    bool Offered;
  } cases[] = {
      {"Short", "from the browser \xc3\xbc\r\n", "HTTP/1.1 200 OK", true},
      {"Empty", "", "HTTP/1.1 200 OK", true},
      {"OneMiB", mib, "HTTP/1.1 200 OK", true},
      {"OneMiBAndOne", mib + "b", "HTTP/1.1 413 Payload Too Large", false},
      {"AtTheBodyLimit", mib + std::string(1024, 'c'), "HTTP/1.1 413 Payload Too Large", false},
      {"OverTheBodyLimit", mib + std::string(1025, 'd'), "", false},
      {"NotUtf8", "caf\xe9", "HTTP/1.1 400 Bad Request", false},
      {"Surrogate", "\xed\xa0\x80", "HTTP/1.1 400 Bad Request", false},
  };
  size_t offers = 0;
  for (const TCase& c : cases) {
    const TAnswer a = Post(c.Body);
    EXPECT_EQ(a.Status(), c.Status) << c.Name;
    if (c.Offered) {
      ++offers;
      EXPECT_EQ(a.Header("X-Clipboard-Seq"), std::to_string(offers)) << c.Name;
      EXPECT_EQ(a.Header("X-Clipboard-State"), "taken") << c.Name;
    }
    ASSERT_EQ(FClipboard.Offers().size(), offers) << c.Name;
    if (c.Offered) {
      EXPECT_EQ(FClipboard.Offers().back(), c.Body) << c.Name;
    }
  }
}

TEST_F(ClipboardEndpointTest, ChunkedBodiesKeepTheSameLimits) {
  Share(TClipboardMode::Both);
  auto chunked = [&](const std::string& ABody, const std::string& APath = "/clipboard") {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", ABody.size());
    return TAnswer{
        test::ExchangeLoopback(FPort, "POST " + APath +
                                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                          "Transfer-Encoding: chunked\r\n\r\n" +
                                          std::string(size) + ABody + "\r\n0\r\n\r\n")};
  };

  EXPECT_EQ(chunked("chunked text").Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(chunked(std::string(kMiB + 2000, 'x')).Raw, "");
  // Elsewhere a posted body stays within the general limit.
  auto elsewhere = [&](size_t ABytes) {
    return Request("POST", "/json", std::string(ABytes, 'y')).Status();
  };
  EXPECT_EQ(elsewhere(kMiB), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(elsewhere(kMiB + 1), "");
  EXPECT_EQ(chunked(std::string(kMiB, 'z'), "/json").Status(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(chunked(std::string(kMiB + 1, 'z'), "/json").Raw, "");
  EXPECT_EQ(FClipboard.Offers(), std::vector<std::string>{"chunked text"});
}

TEST_F(ClipboardEndpointTest, BrowserTextGoesToTheOtherViewersButNotBackFromTheDesktop) {
  Share(TClipboardMode::Both);
  ASSERT_EQ(Post("shared").Header("X-Clipboard-Seq"), "1");
  EXPECT_EQ(Get("/clipboard?after=0").Body(), "shared");
  // A clipboard manager taking over the program's text hands the same text back: no news.
  FClipboard.Copy("shared");
  EXPECT_EQ(Get("/clipboard?after=1").Header("X-Clipboard-State"), "none");
  FClipboard.Copy("new on the desktop");
  const TAnswer a = Get("/clipboard?after=1");
  EXPECT_EQ(a.Header("X-Clipboard-Seq"), "2");
  EXPECT_EQ(a.Body(), "new on the desktop");
  // The desktop's own text copied again is news: someone copied it anew.
  FClipboard.Copy("new on the desktop");
  EXPECT_EQ(Get("/clipboard?after=2").Header("X-Clipboard-Seq"), "3");
}

TEST_F(ClipboardEndpointTest, EachModeCarriesItsDirectionsOnly) {
  struct TCase {
    TClipboardMode Mode;
    const char* First;  // GET without "after"
    const char* Wait;   // GET with "after"
    const char* Post;
    bool Watched;  // the desktop's texts are read at all
  } cases[] = {
      {TClipboardMode::Both, "200 OK", "200 OK", "200 OK", true},
      {TClipboardMode::ToDesktop, "200 OK", "404 Not Found", "200 OK", false},
      {TClipboardMode::ToBrowser, "200 OK", "200 OK", "404 Not Found", true},
      {TClipboardMode::None, "404 Not Found", "404 Not Found", "404 Not Found", false},
  };
  for (const TCase& c : cases) {
    const std::string name = ClipboardModeWord(c.Mode);
    Share(c.Mode);
    EXPECT_EQ(FClipboard.Watched(), c.Watched) << name;
    const TAnswer first = Get("/clipboard");
    EXPECT_EQ(first.Status(), std::string("HTTP/1.1 ") + c.First) << name;
    if (c.Mode != TClipboardMode::None) {
      EXPECT_EQ(first.Header("X-Clipboard-Mode"), name);
    }
    EXPECT_EQ(Get("/clipboard?after=0").Status(), std::string("HTTP/1.1 ") + c.Wait) << name;
    const size_t offers = FClipboard.Offers().size();
    EXPECT_EQ(Post("text").Status(), std::string("HTTP/1.1 ") + c.Post) << name;
    EXPECT_EQ(FClipboard.Offers().size(), offers + (c.Post == std::string("200 OK"))) << name;
  }
}

TEST_F(ClipboardEndpointTest, WithoutAClipboardThePathIsAStaticFile) {
  EXPECT_EQ(Get("/clipboard?after=0").Status(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Post("text").Status(), "HTTP/1.1 404 Not Found");
}

TEST_F(ClipboardEndpointTest, OtherPostsStay404AndThePathIgnoresCase) {
  Share(TClipboardMode::Both);
  for (const char* path : {"/", "/json", "/mouse", "/clipboard/", "/%63lipboard"})
    EXPECT_EQ(Request("POST", path, "text").Status(), "HTTP/1.1 404 Not Found") << path;
  EXPECT_EQ(Request("POST", "/CLIPBOARD", "text").Status(), "HTTP/1.1 200 OK");
  EXPECT_EQ(Request("POST", "/clipboard?x=1", "text").Status(), "HTTP/1.1 200 OK");
}

TEST_F(ClipboardEndpointTest, RefusedLikeTheInput) {
  Share(TClipboardMode::Both);
  FClipboard.Copy("secret");
  for (const char* headers : {"Sec-Fetch-Site: cross-site\r\n", "Origin: http://elsewhere\r\n"}) {
    const TAnswer get = Request("GET", "/clipboard?after=0", "", headers);
    EXPECT_EQ(get.Status(), "HTTP/1.1 403 Forbidden") << headers;
    EXPECT_EQ(get.Raw.find("secret"), std::string::npos);
    EXPECT_EQ(Request("POST", "/clipboard", "planted", headers).Status(), "HTTP/1.1 403 Forbidden");
  }
  TAuthSettings digest;
  digest.Mode = TAuthMode::Digest;
  digest.User = "someone";
  FEngine->SetAuthSettings(digest);
  const TAnswer get = Get("/clipboard?after=0");
  EXPECT_EQ(get.Status(), "HTTP/1.1 401 Access Denied");
  EXPECT_EQ(get.Raw.find("secret"), std::string::npos);
  EXPECT_EQ(Post("planted").Status(), "HTTP/1.1 401 Access Denied");
  EXPECT_TRUE(FClipboard.Offers().empty());
}

TEST_F(ClipboardEndpointTest, TextTheDesktopRefusesIsReported) {
  Share(TClipboardMode::Both);
  FClipboard.TakeOffers(false);
  EXPECT_EQ(Post("secret text").Status(), "HTTP/1.1 503 Service Unavailable");
  {
    std::lock_guard lock(FLock);
    ASSERT_EQ(FStatus.size(), 1u);
    EXPECT_EQ(FStatus[0].rfind("**** The desktop did not take a clipboard text", 0), 0u);
    EXPECT_EQ(FStatus[0].find("secret"), std::string::npos);
  }
  // Nothing changed hands: the viewers have nothing new.
  EXPECT_EQ(Get("/clipboard?after=0").Header("X-Clipboard-State"), "none");
}

}  // namespace
}  // namespace qv
