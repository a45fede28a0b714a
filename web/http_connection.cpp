#include "web/http_connection.h"

#include <array>
#include <boost/asio/write.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "web/ascii_text.h"
#include "web/body_limit.h"
#include "web/error_answers.h"
#include "web/failure_log.h"
#include "web/server_settings.h"
#include "web/tls_server.h"

namespace qv {

namespace {

bool CarriesNtlmCredentials(const THttpRequest& ARequest) {
  const std::string value = ARequest.Header("Authorization");
  return value.size() > 5 && SameTextAscii(std::string_view(value).substr(0, 5), "NTLM ");
}

}  // namespace

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {
// What a refused head may still bring before the connection closes: enough for the client to
// finish sending a head and read the answer, not a sink for everything it sends.
constexpr size_t kRefusedDrainBytes = 256 * 1024;
}  // namespace

THttpConnection::THttpConnection(asio::ip::tcp::socket ASocket, IRequestRouter& ARouter,
                                 int AKeepAliveSec, std::shared_ptr<TTlsServer> ATls,
                                 std::chrono::milliseconds AHandshakeDeadline)
    : FStream(std::move(ASocket)),
      FRouter(ARouter),
      FTls(std::move(ATls)),
      FHandshakeDeadline(AHandshakeDeadline),
      FHandshakeTimer(FStream.get_executor()),
      FRemaining(kMaxRequestsKeepAlive),
      FKeepAliveSec(AKeepAliveSec),
      FLastActivity(TClock::now()) {
  error_code ec;
  auto peer = FStream.Socket().remote_endpoint(ec);
  if (!ec) FPeerAddress = peer.address().to_string();
}

std::string THttpConnection::LocalAuthority() {
  error_code ec;
  auto local = FStream.Socket().local_endpoint(ec);
  if (ec) return "localhost";
  std::string host = local.address().to_string();
  if (local.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(local.port());
}

std::string THttpConnection::ChannelBinding() const {
  return FStream.IsTls() ? FTls->ChannelBinding() : std::string();
}

void THttpConnection::Begin() {
  if (FTls) {
    DetectTls();
  } else {
    ReadNext();
  }
}

void THttpConnection::DetectTls() {
  // One deadline for the first bytes and the whole handshake, however slowly they come.
  FHandshakeTimer.expires_after(FHandshakeDeadline);
  FHandshakeTimer.async_wait([self = shared_from_this()](error_code ec) {
    if (!ec) self->Close();
  });
  boost::beast::async_detect_ssl(FStream.Socket(), FBuffer,
                                 [self = shared_from_this()](error_code ec, bool isTls) {
                                   if (self->FClosed) return;
                                   if (ec) {
                                     self->Close();
                                     return;
                                   }
                                   self->Touch();
                                   self->OnTlsDetected(isTls);
                                 });
}

void THttpConnection::OnTlsDetected(bool AIsTls) {
  if (!AIsTls) {
    FHandshakeTimer.cancel();
    ReadNext();
    return;
  }
  FStream.StartTls(FTls->Context())
      .async_handshake(asio::ssl::stream_base::server, FBuffer.data(),
                       [self = shared_from_this()](error_code ec, size_t used) {
                         if (self->FClosed) return;
                         if (ec) {
                           self->Close();
                           return;
                         }
                         self->FHandshakeTimer.cancel();
                         self->FBuffer.consume(used);
                         self->Touch();
                         self->ReadNext();
                       });
}

void THttpConnection::ReadNext() {
  FState = TState::Reading;
  FRawIntoBuffer = false;
  FParser.emplace();
  FParser->header_limit(kMaxHeaderBytes);
  // The largest limit until the head tells which request it is.
  FParser->body_limit(kMaxClipboardBodyBytes);
  FBodyLimitSet = false;
  FHeadStarted.reset();
  if (FBuffer.size() > 0) {
    FHeadStarted = TClock::now();
    ReadSome();
    return;
  }
  // The parser reports nothing before the whole head is there; the head deadline runs from
  // the first byte, so the first bytes are read here and handed to the parser.
  FStream.async_read_some(FBuffer.prepare(4096),
                          [self = shared_from_this()](error_code ec, size_t bytes) {
                            if (self->FClosed) return;
                            if (ec) {
                              self->Close();
                              return;
                            }
                            self->FBuffer.commit(bytes);
                            self->Touch();
                            self->FHeadStarted = TClock::now();
                            self->ReadSome();
                          });
}

void THttpConnection::ReadSome() {
  http::async_read_some(FStream, FBuffer, *FParser,
                        [self = shared_from_this()](error_code ec, size_t bytes) {
                          if (bytes > 0) self->Touch();
                          self->OnRead(ec);
                        });
}

void THttpConnection::OnRead(error_code AError) {
  if (FClosed) return;
  if (AError == http::error::header_limit) {
    Refuse(431);
    return;
  }
  if (AError) {
    Close();
    return;
  }
  if (FParser->is_header_done()) FHeadStarted.reset();
  if (FParser->is_header_done() && !FBodyLimitSet) {
    // The parser stops after the head, so no byte of the body has been taken yet.
    FBodyLimitSet = true;
    const auto& head = FParser->get();
    const uint64_t limit =
        BodyLimit(std::string_view(head.method_string().data(), head.method_string().size()),
                  std::string_view(head.target().data(), head.target().size()));
    if (auto length = FParser->content_length(); length && *length > limit) {
      Close();
      return;
    }
    FParser->body_limit(limit);
  }
  if (!FParser->is_done()) {
    ReadSome();
    return;
  }
  auto& msg = FParser->get();
  THttpRequest request;
  request.Method = UpperAscii(std::string(msg.method_string()));
  request.SetTarget(std::string(msg.target()));
  request.Version =
      "HTTP/" + std::to_string(msg.version() / 10) + "." + std::to_string(msg.version() % 10);
  for (const auto& field : msg) {
    request.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.Body = std::move(msg.body());
  FParser.reset();

  --FRemaining;
  // NTLM authenticates the connection, not the request: a handshake message must never use
  // up the last request, or the browser's next message would arrive on a new connection
  // and the logon would fail as out of sequence.
  if (FRemaining == 0 && CarriesNtlmCredentials(request)) FRemaining = 1;
  FVersion = request.Version;
  FAcceptEncoding = request.Header("Accept-Encoding");
  FHost = request.Header("Host");
  FRequestLine = request.Method + " " + request.Target;
  FKeepAlive = DecideKeepAlive(FVersion, request.Header("Connection"), FRemaining, FKeepAliveSec);
  FState = TState::Handling;
  FRouter.HandleRequest(shared_from_this(), request);
}

void THttpConnection::Send(THttpAnswer AAnswer) {
  if (FClosed || FState != TState::Handling) return;
  if (AAnswer.CloseConnection) FKeepAlive = DecideKeepAlive(FVersion, "close", 0, FKeepAliveSec);
  try {
    FWriteHead = BuildHeaderBlock(FVersion, FKeepAlive, FAcceptEncoding, AAnswer);
  } catch (...) {
    ReportRequestFailure("answer", FRequestLine);
    Abort();
    return;
  }
  if (AAnswer.HeadOnly) {
    FWriteBody.clear();
  } else {
    FWriteBody = std::move(AAnswer.Body);
  }
  FState = TState::Writing;
  std::array<asio::const_buffer, 2> buffers{asio::buffer(FWriteHead), asio::buffer(FWriteBody)};
  asio::async_write(FStream, buffers,
                    [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
}

void THttpConnection::OnWritten(error_code AError) {
  if (FClosed) return;
  if (AError) {
    Close();
    return;
  }
  Touch();
  FWriteHead.clear();
  FWriteBody.clear();
  FWriteBody.shrink_to_fit();
  if (!FKeepAlive.StaysOpen) {
    FState = TState::Draining;
    if (FStream.IsTls()) {
      // A watch read still out ends first: TLS takes one read at a time.
      if (!FRawReadPending) ShutdownTls();
      return;
    }
    error_code ec;
    FStream.Socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    if (!FRawReadPending) StartRawRead();
    return;
  }
  if (FRawReadPending) {
    // The watch read is still out; it starts the next request when bytes come.
    FState = TState::ReadAfterWatch;
  } else {
    ReadNext();
  }
}

void THttpConnection::ShutdownTls() {
  // close_notify, then the connection ends however the peer answers it.
  FStream.Tls().async_shutdown([self = shared_from_this()](error_code) { self->Close(); });
}

void THttpConnection::Refuse(int AStatus) {
  FParser.reset();
  FBuffer.consume(FBuffer.size());
  FHeadStarted.reset();
  FVersion = "HTTP/1.1";
  FAcceptEncoding.clear();
  FKeepAlive = DecideKeepAlive(FVersion, "close", 0, FKeepAliveSec);
  FDrainLeft = kRefusedDrainBytes;
  FState = TState::Handling;
  Send(ErrorAnswer(AStatus));
}

void THttpConnection::Abort() {
  Close();
}

void THttpConnection::Close() {
  if (FClosed) return;
  FClosed = true;
  error_code ec;
  FHandshakeTimer.cancel();
  FStream.Socket().close(ec);
  FRouter.ConnectionClosed(*this);
}

void THttpConnection::WatchForClose() {
  // Bytes already buffered are the next request: the peer is there, and reading on would
  // keep them from being parsed after the answer.
  if (FClosed || FState != TState::Handling || FRawReadPending || FBuffer.size() > 0) return;
  StartRawRead();
}

void THttpConnection::StartRawRead() {
  FRawReadPending = true;
  FRawIntoBuffer = FState != TState::Draining;
  auto handler = [self = shared_from_this()](error_code ec, size_t bytes) {
    self->OnRawRead(ec, bytes);
  };
  if (FState == TState::Draining) {
    FStream.async_read_some(asio::buffer(FDrain), handler);
  } else {
    FStream.async_read_some(FBuffer.prepare(4096), handler);
  }
}

void THttpConnection::OnRawRead(error_code AError, size_t ABytes) {
  bool intoBuffer = FRawIntoBuffer;
  FRawReadPending = false;
  FRawIntoBuffer = false;
  if (FClosed) return;
  if (AError) {
    Close();
    return;
  }
  Touch();
  if (intoBuffer) FBuffer.commit(ABytes);
  switch (FState) {
    case TState::Draining:
      FBuffer.consume(FBuffer.size());
      if (FStream.IsTls()) {
        ShutdownTls();
        break;
      }
      if (FDrainLeft) {
        if (*FDrainLeft <= ABytes) {
          Close();
          break;
        }
        *FDrainLeft -= ABytes;
      }
      StartRawRead();
      break;
    case TState::ReadAfterWatch:
      ReadNext();
      break;
    default:
      // The peer sent the next request early; it waits in the buffer. The watch ends here.
      break;
  }
}

}  // namespace qv
