#pragma once
// One open viewer stream: the WebSocket over an HTTP connection whose request was an upgrade
// to /stream. It reads the page's messages one at a time (acknowledgements, input) and
// writes updates, at most kMaxUnacknowledged of them not yet acknowledged: meanwhile the
// changes gather in the viewer's pending set and go out together in the next one.
//
// Bounds: a page message larger than kMaxPageMessageBytes closes the stream (1009), one that
// is not a message of the format closes it (1003 text, 1007 malformed, 1008 refused input);
// an update that cannot be written within the write deadline closes the connection.

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "web/stream_deflate.h"
#include "web/stream_encode_heal.h"
#include "web/stream_protocol.h"
#include "web/stream_reuse_model.h"
#include "web/stream_teardown.h"

namespace qv {

class THttpConnection;

class TStreamSession : public std::enable_shared_from_this<TStreamSession> {
 public:
  static constexpr int kMaxUnacknowledged = 2;
  // Updates go at most kUpdatesPerSecond a second on average, kBurst of them at once after
  // a quiet while. A page pays for every update it takes in, and for every frame it draws,
  // about the same however little either carries: a stream of small changes (a terminal
  // scrolling 80 lines a second) is merged into fewer updates, still about as many as a
  // page shows of it, while the first few updates of a change (a typed line) go at once.
  static constexpr double kUpdatesPerSecond = 44;
  static constexpr double kBurst = 3;
  using TRequest = boost::beast::http::request<boost::beast::http::string_body>;
  // An input message; throws (any exception) to refuse it, which closes the stream.
  using TInput = std::function<void(const TPageMessage&)>;
  // The stream can take an update now: AOpened, it has just opened; else an update was
  // acknowledged, or an area sent as JPEG has rested long enough to be healed.
  using TReady = std::function<void(bool AOpened)>;

  // AWriteDeadline: how long one update may take to be written. APing: the pause between
  // two pings while nothing else is sent, which keeps a quiet stream's connection active.
  // AHealRest: how long an area sent as JPEG rests before it is sent again losslessly.
  TStreamSession(std::shared_ptr<THttpConnection> AConnection,
                 std::chrono::milliseconds AWriteDeadline, std::chrono::milliseconds APing,
                 std::chrono::milliseconds AHealRest);
  TStreamSession(const TStreamSession&) = delete;
  TStreamSession& operator=(const TStreamSession&) = delete;

  // Answers the upgrade ARequest, then reads the page's messages.
  void Accept(const TRequest& ARequest, TInput AInput, TReady AReady);
  // Open, fewer than kMaxUnacknowledged updates unacknowledged and one of the rate's
  // updates free.
  bool CanSend() const;
  // Sends the next update (its serial is implicit: the count of updates sent); only when
  // CanSend(), else EStreamUpdate.
  void Send(std::string AUpdate);
  // What this stream sent as JPEG and has not healed yet.
  TStreamHeal& Heal() { return FHeal; }
  // Ends the stream with a close frame of ACode, then the connection.
  void Close(boost::beast::websocket::close_code ACode);
  bool IsOpen() const { return FOpen; }
  // The model of the page's picture cache: it starts empty with the stream, as the page's.
  TStreamReuseModel& Reuse() { return FReuse; }
  THttpConnection& Connection() { return *FConnection; }
  // The compression context of the updates, as long-lived as the stream and the page's.
  TStreamDeflate& Context() { return FContext; }

 private:
  void Read();
  void OnRead(boost::system::error_code AError);
  void WriteNext();
  void OnWritten(boost::system::error_code AError);
  void ArmPing();
  // Wakes the stream when the next lossy area is due.
  void ArmHeal();
  // The rate's updates free now (up to kBurst).
  double Tokens(std::chrono::steady_clock::time_point ANow) const;
  // Takes one of the rate's updates; when none is left, wakes the stream once one is.
  void TakeToken();
  void End();

  std::shared_ptr<THttpConnection> FConnection;
  boost::beast::websocket::stream<TConnectionStream&> FSocket;
  boost::beast::flat_buffer FIn;
  std::deque<std::string> FOut;  // at most kMaxUnacknowledged updates
  bool FWriting = false;
  bool FOpen = false;
  bool FClosing = false;
  uint32_t FNextSerial = 1;
  uint32_t FAcked = 0;  // the serial of the last acknowledged update
  std::chrono::milliseconds FWriteDeadline;
  std::chrono::milliseconds FPing;
  boost::asio::steady_timer FWriteTimer;
  boost::asio::steady_timer FPingTimer;
  TStreamHeal FHeal;
  boost::asio::steady_timer FHealTimer;
  double FTokens = kBurst;  // free updates of the rate at FTokensAt
  std::chrono::steady_clock::time_point FTokensAt{};
  boost::asio::steady_timer FRateTimer;
  TInput FInput;
  TReady FReady;
  TStreamReuseModel FReuse{NewReuseSeed()};
  TStreamDeflate FContext;
};

}  // namespace qv
