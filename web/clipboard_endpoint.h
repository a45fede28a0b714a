#pragma once
// The clipboard between the desktop and the browsers, over /clipboard:
//
//   GET /clipboard?after=N   waits for a desktop text newer than number N, at most the wait
//                            period, then answers "200 OK" with the headers
//                            "X-Clipboard-Seq: M" (the number of the newest text) and
//                            "X-Clipboard-State: text" (the body is the text, UTF-8, as
//                            "text/plain; charset=utf-8"), "none" (nothing new; empty
//                            body) or "too-long" (with "X-Clipboard-Size: BYTES"; empty
//                            body). Without "after" it answers "none" at once: a page starts
//                            from the number it gets, and learns the directions carried from
//                            "X-Clipboard-Mode: Both|ToDesktop|ToBrowser" (every answer has
//                            it). An N beyond the newest number (the program restarted) is
//                            answered "none" at once as well.
//   POST /clipboard          the body, raw UTF-8 text of at most kClipboardMaxBytes, goes
//                            onto the desktop's clipboard; "200 OK" with "X-Clipboard-Seq"
//                            (the text's own number) and "X-Clipboard-State: taken" once
//                            the program owns the clipboard with it, "413 Payload Too
//                            Large" for a longer one, "400 Bad Request" for a body that is
//                            not UTF-8, "503 Service Unavailable" when the desktop refused.
//
// A direction that the mode leaves out answers 404 (the GET with "after" for ToDesktop, the
// POST for ToBrowser); with the mode None the path is not served at all. A text taken from one
// browser is the desktop's newest text for the other browsers too; when the desktop hands that same
// text back (a clipboard manager taking it over), it is not sent again. Everything runs on the
// engine thread; the clipboard's callbacks are brought there. Texts are never logged.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "web/clipboard_mode.h"
#include "web/http_connection.h"

namespace qv {

class TClipboardEndpoint {
 public:
  // AWait: how long a GET waits for a new text at most.
  TClipboardEndpoint(boost::asio::io_context& AIo, std::chrono::milliseconds AWait);
  ~TClipboardEndpoint();
  TClipboardEndpoint(const TClipboardEndpoint&) = delete;
  TClipboardEndpoint& operator=(const TClipboardEndpoint&) = delete;

  // The desktop's clipboard (none: /clipboard is not served) and the directions carried;
  // AReport gets a line (never a text) when the desktop refuses one. AClipboard must outlive
  // this object.
  void Attach(IClipboard* AClipboard, TClipboardMode AMode,
              std::function<void(const std::string&)> AReport = nullptr);
  // Whether /clipboard is served at all.
  bool Serves() const { return FClipboard && FMode != TClipboardMode::None; }

  // A GET or POST of /clipboard that passed the authentication and cross-site checks.
  void Serve(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  void ConnectionClosed(const THttpConnection& AConnection);
  // Every wait ends without an answer (the server stops).
  void Clear();

 private:
  struct TWaiter {
    std::weak_ptr<THttpConnection> Connection;
    const THttpConnection* Key;
    std::unique_ptr<boost::asio::steady_timer> Timer;
  };
  // The newest text, from the desktop or from a browser.
  struct TLatest {
    std::string Text;
    size_t Size = 0;
    bool FromBrowser = false;
  };
  // Hands callbacks of the clipboard's thread to the engine thread while this object lives.
  struct TPoster;

  void ServeGet(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  void ServePost(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  void DesktopText(TClipboardText AText);
  void OfferDone(const std::weak_ptr<THttpConnection>& AConnection, std::string AText, bool AOwned);
  void NewLatest(TLatest ALatest);
  // "200 OK" with the number and state headers and no body.
  THttpAnswer Answer(const char* AState) const;
  // The answer that carries FLatest.
  THttpAnswer LatestAnswer() const;
  void Detach();

  boost::asio::io_context& FIo;
  IClipboard* FClipboard = nullptr;
  TClipboardMode FMode = TClipboardMode::None;
  std::function<void(const std::string&)> FReport;
  std::chrono::milliseconds FWait;
  std::shared_ptr<TPoster> FPoster;
  uint64_t FSeq = 0;
  TLatest FLatest;
  std::vector<TWaiter> FWaiters;
};

}  // namespace qv
