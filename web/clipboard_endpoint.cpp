#include "web/clipboard_endpoint.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <mutex>
#include <optional>

#include "web/percent_decode.h"

namespace qv {

namespace asio = boost::asio;

struct TClipboardEndpoint::TPoster {
  std::mutex Lock;
  TClipboardEndpoint* Endpoint;

  template <class F>
  void Post(F AWork) {
    std::lock_guard lock(Lock);
    if (Endpoint) asio::post(Endpoint->FIo, std::move(AWork));
  }
};

namespace {

// Texts stay out of every cache on the way.
constexpr const char* kClipboardCacheLines =
    "Pragma: no-cache\r\nExpires: -1\r\nCache-Control: no-store\r\n";

THttpAnswer Refusal(int AStatus, const char* AReason, const std::string& AText) {
  THttpAnswer answer;
  answer.Status = AStatus;
  answer.Reason = AReason;
  answer.ContentType = "text/plain; charset=utf-8";
  answer.ExtraHeaders = kClipboardCacheLines;
  answer.Body = AText + "\r\n";
  return answer;
}

// A whole decimal number without sign; none for anything else.
std::optional<uint64_t> Sequence(const std::string& AText) {
  if (AText.empty() || AText.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : AText) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

TClipboardEndpoint::TClipboardEndpoint(asio::io_context& AIo, std::chrono::milliseconds AWait)
    : FIo(AIo), FWait(AWait) {}

TClipboardEndpoint::~TClipboardEndpoint() {
  Detach();
}

void TClipboardEndpoint::Detach() {
  if (FPoster) {
    std::lock_guard lock(FPoster->Lock);
    FPoster->Endpoint = nullptr;
  }
  if (FClipboard) FClipboard->SetTextHandler(nullptr);
  FPoster.reset();
  FClipboard = nullptr;
}

void TClipboardEndpoint::Attach(IClipboard* AClipboard, TClipboardMode AMode,
                                std::function<void(const std::string&)> AReport) {
  Detach();
  Clear();
  FClipboard = AClipboard;
  FMode = AMode;
  FReport = std::move(AReport);
  if (!FClipboard) return;
  FPoster = std::make_shared<TPoster>();
  FPoster->Endpoint = this;
  if (!CarriesToBrowser(FMode)) return;  // the desktop's texts are not even read
  FClipboard->SetTextHandler([poster = FPoster](TClipboardText AText) {
    poster->Post([poster, text = std::move(AText)]() mutable {
      if (poster->Endpoint) poster->Endpoint->DesktopText(std::move(text));
    });
  });
}

void TClipboardEndpoint::Serve(const std::shared_ptr<THttpConnection>& AConnection,
                               const THttpRequest& ARequest) {
  if (ARequest.Method == "POST") {
    ServePost(AConnection, ARequest);
  } else {
    ServeGet(AConnection, ARequest);
  }
}

THttpAnswer TClipboardEndpoint::Answer(const char* AState) const {
  THttpAnswer answer;
  answer.ContentType = "text/plain; charset=utf-8";
  answer.ExtraHeaders = std::string(kClipboardCacheLines) +
                        "X-Clipboard-Seq: " + std::to_string(FSeq) + "\r\n" +
                        "X-Clipboard-State: " + AState + "\r\n" +
                        "X-Clipboard-Mode: " + ClipboardModeWord(FMode) + "\r\n";
  return answer;
}

THttpAnswer TClipboardEndpoint::LatestAnswer() const {
  if (FLatest.Size > kClipboardMaxBytes) {
    THttpAnswer answer = Answer("too-long");
    answer.ExtraHeaders += "X-Clipboard-Size: " + std::to_string(FLatest.Size) + "\r\n";
    return answer;
  }
  THttpAnswer answer = Answer("text");
  answer.Body = FLatest.Text;
  return answer;
}

void TClipboardEndpoint::ServeGet(const std::shared_ptr<THttpConnection>& AConnection,
                                  const THttpRequest& ARequest) {
  const std::string afterText = UrlParamValue(ARequest.Params, "after");
  if (afterText.empty()) {
    AConnection->Send(Answer("none"));
    return;
  }
  if (!CarriesToBrowser(FMode)) {
    AConnection->Send(Refusal(404, "Not Found", "The desktop's clipboard is not shared"));
    return;
  }
  const std::optional<uint64_t> after = Sequence(afterText);
  if (!after) {
    AConnection->Send(Refusal(400, "Bad Request", "after is not a whole number"));
    return;
  }
  if (*after > FSeq) {
    AConnection->Send(Answer("none"));
    return;
  }
  if (*after < FSeq) {
    AConnection->Send(LatestAnswer());
    return;
  }
  TWaiter waiter{AConnection, AConnection.get(), std::make_unique<asio::steady_timer>(FIo)};
  waiter.Timer->expires_after(FWait);
  waiter.Timer->async_wait([this, key = AConnection.get()](boost::system::error_code AError) {
    if (AError) return;
    auto it = std::find_if(FWaiters.begin(), FWaiters.end(),
                           [&](const TWaiter& w) { return w.Key == key; });
    if (it == FWaiters.end()) return;
    std::shared_ptr<THttpConnection> connection = it->Connection.lock();
    FWaiters.erase(it);
    if (connection) connection->Send(Answer("none"));
  });
  FWaiters.push_back(std::move(waiter));
  AConnection->WatchForClose();
}

void TClipboardEndpoint::ServePost(const std::shared_ptr<THttpConnection>& AConnection,
                                   const THttpRequest& ARequest) {
  if (!CarriesToDesktop(FMode)) {
    AConnection->Send(Refusal(404, "Not Found", "The desktop's clipboard takes no text"));
    return;
  }
  if (ARequest.Body.size() > kClipboardMaxBytes) {
    AConnection->Send(Refusal(
        413, "Payload Too Large",
        "A clipboard text may have at most " + std::to_string(kClipboardMaxBytes) + " bytes"));
    return;
  }
  if (!IsValidUtf8(ARequest.Body)) {
    AConnection->Send(Refusal(400, "Bad Request", "A clipboard text must be UTF-8"));
    return;
  }
  std::weak_ptr<THttpConnection> connection = AConnection;
  std::string text = ARequest.Body;
  FClipboard->Offer(ARequest.Body,
                    [poster = FPoster, connection, text = std::move(text)](bool AOwned) mutable {
                      poster->Post([poster, connection, text = std::move(text), AOwned]() mutable {
                        if (poster->Endpoint)
                          poster->Endpoint->OfferDone(connection, std::move(text), AOwned);
                      });
                    });
  AConnection->WatchForClose();
}

void TClipboardEndpoint::OfferDone(const std::weak_ptr<THttpConnection>& AConnection,
                                   std::string AText, bool AOwned) {
  std::shared_ptr<THttpConnection> connection = AConnection.lock();
  if (!AOwned) {
    if (FReport) {
      FReport(
          "**** The desktop did not take a clipboard text: its X server refused or is gone ****");
    }
    if (connection)
      connection->Send(
          Refusal(503, "Service Unavailable", "The desktop did not take the clipboard text"));
    return;
  }
  const size_t size = AText.size();
  NewLatest({std::move(AText), size, true});
  if (connection) connection->Send(Answer("taken"));
}

void TClipboardEndpoint::DesktopText(TClipboardText AText) {
  // A text of the browsers that the desktop hands back is no news.
  if (FLatest.FromBrowser && !AText.TooLong() && AText.Text == FLatest.Text) return;
  NewLatest({std::move(AText.Text), AText.Size, false});
}

void TClipboardEndpoint::NewLatest(TLatest ALatest) {
  FLatest = std::move(ALatest);
  ++FSeq;
  if (!CarriesToBrowser(FMode)) {
    // Nobody may read it: nothing of it is kept.
    FLatest = {};
    return;
  }
  std::vector<TWaiter> waiters = std::move(FWaiters);
  FWaiters.clear();
  for (TWaiter& w : waiters) {
    w.Timer->cancel();
    std::shared_ptr<THttpConnection> connection = w.Connection.lock();
    if (!connection) continue;
    connection->Send(LatestAnswer());
  }
}

void TClipboardEndpoint::ConnectionClosed(const THttpConnection& AConnection) {
  auto it = std::find_if(FWaiters.begin(), FWaiters.end(),
                         [&](const TWaiter& w) { return w.Key == &AConnection; });
  if (it != FWaiters.end()) FWaiters.erase(it);
}

void TClipboardEndpoint::Clear() {
  FWaiters.clear();
}

}  // namespace qv
