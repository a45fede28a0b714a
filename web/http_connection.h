#pragma once
// One accepted connection: reads requests one after the other, passes each to the router,
// writes its answer with the header block, keeps the connection open or shuts it down as
// the request asks, and keeps the time of its last activity for the idle sweep.
//
// On an HTTPS port the first byte decides: a TLS handshake (which must end within the
// handshake deadline) and then requests over TLS, or plain requests that the router answers
// with a redirect to https.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "web/connection_stream.h"
#include "web/http_answer.h"
#include "web/http_request.h"
#include "web/server_periods.h"

namespace qv {

class THttpConnection;
class TTlsServer;

// Receives every request and the end of every connection.
class IRequestRouter {
 public:
  virtual ~IRequestRouter() = default;
  // Answers through AConnection.Send or AConnection.Abort, now or later.
  virtual void HandleRequest(const std::shared_ptr<THttpConnection>& AConnection,
                             const THttpRequest& ARequest) = 0;
  // The connection has closed; it must not be used for any answer any more.
  virtual void ConnectionClosed(THttpConnection& AConnection) = 0;
};

class THttpConnection : public std::enable_shared_from_this<THttpConnection> {
 public:
  using TClock = std::chrono::steady_clock;

  // AKeepAliveSec: the server's idle limit, announced in the Keep-Alive line. ATls: the port
  // serves HTTPS with this certificate; null for a plain HTTP port.
  THttpConnection(
      boost::asio::ip::tcp::socket ASocket, IRequestRouter& ARouter,
      int AKeepAliveSec = TServerPeriods().KeepAliveSeconds(),
      std::shared_ptr<TTlsServer> ATls = nullptr,
      std::chrono::milliseconds AHandshakeDeadline = TServerPeriods().HandshakeDeadline);
  THttpConnection(const THttpConnection&) = delete;
  THttpConnection& operator=(const THttpConnection&) = delete;

  // Starts reading the first request.
  void Begin();
  // Sends the answer of the current request; then reads the next request or shuts the
  // connection down for sending. Nothing happens when the connection has closed.
  void Send(THttpAnswer AAnswer);
  // Ends the current request without an answer: data still queued is dropped and the
  // connection closes.
  void Abort();
  // Closes at once (idle sweep, server stop). The router hears of it.
  void Close();
  // While an answer is pending for a long time: notices the peer closing meanwhile.
  void WatchForClose();

  bool IsOpen() const { return !FClosed; }
  // The byte stream, for a WebSocket that takes the connection over after its upgrade
  // request: the connection reads no further request then, and is kept active by MarkActive.
  TConnectionStream& Stream() { return FStream; }
  void MarkActive() { Touch(); }
  TClock::time_point LastActivity() const { return FLastActivity; }
  // A request whose first byte came before ALimit and whose head is still incomplete.
  bool HeadStartedBefore(TClock::time_point ALimit) const {
    return FHeadStarted && *FHeadStarted < ALimit;
  }
  // The Host header of the current request.
  const std::string& Host() const { return FHost; }
  // "https" for requests that came over TLS, else "http".
  const char* Scheme() const { return FStream.IsTls() ? "https" : "http"; }
  // A plain request on an HTTPS port: it gets a redirect and nothing else.
  bool RedirectsToHttps() const { return FTls && !FStream.IsTls(); }
  // The peer's address as text ("127.0.0.1"), empty when unknown.
  const std::string& PeerAddress() const { return FPeerAddress; }
  // The address and port this connection reached, as a Host value would name them.
  std::string LocalAuthority();
  // Over TLS, the channel binding of our certificate (see TTlsServer), else empty.
  std::string ChannelBinding() const;
  // Method and target of the request being handled, for the failure log.
  const std::string& RequestLine() const { return FRequestLine; }

 private:
  enum class TState { Reading, Handling, Writing, ReadAfterWatch, Draining };

  void DetectTls();
  void OnTlsDetected(bool AIsTls);
  void ShutdownTls();
  void ReadNext();
  void ReadSome();
  void OnRead(boost::system::error_code AError);
  void OnWritten(boost::system::error_code AError);
  void StartRawRead();
  void OnRawRead(boost::system::error_code AError, size_t ABytes);
  void Touch() { FLastActivity = TClock::now(); }

  // A refusal of a request that cannot be read on (a head too large): the answer, then the
  // connection closes after taking in at most a bounded rest of what the client sends.
  void Refuse(int AStatus);

  TConnectionStream FStream;
  IRequestRouter& FRouter;
  std::shared_ptr<TTlsServer> FTls;
  std::chrono::milliseconds FHandshakeDeadline;
  boost::asio::steady_timer FHandshakeTimer;
  std::string FPeerAddress;
  boost::beast::flat_buffer FBuffer;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> FParser;
  TState FState = TState::Reading;
  bool FBodyLimitSet = false;  // the current request's own body limit is in force
  bool FClosed = false;
  // A plain socket read outside the parser: watching a waiting request for the peer closing
  // (into FBuffer, so early bytes of the next request are kept) or draining after shutdown.
  bool FRawReadPending = false;
  bool FRawIntoBuffer = false;
  int FRemaining;  // requests this connection may still carry
  int FKeepAliveSec;
  TKeepAlive FKeepAlive;
  std::string FVersion;
  std::string FAcceptEncoding;
  std::string FHost;
  std::string FRequestLine;
  std::string FWriteHead;
  std::string FWriteBody;
  char FDrain[4096];
  std::optional<size_t> FDrainLeft;  // bytes still taken in before closing, when bounded
  TClock::time_point FLastActivity;
  std::optional<TClock::time_point> FHeadStarted;  // first byte of a head still incomplete
};

}  // namespace qv
