#include "web/stream_session.h"

#include <algorithm>
#include <boost/beast/websocket/error.hpp>

#include "web/failure_log.h"
#include "web/http_connection.h"

namespace qv {

namespace websocket = boost::beast::websocket;
using boost::system::error_code;

TStreamSession::TStreamSession(std::shared_ptr<THttpConnection> AConnection,
                               std::chrono::milliseconds AWriteDeadline,
                               std::chrono::milliseconds APing, std::chrono::milliseconds AHealRest)
    : FConnection(std::move(AConnection)),
      FSocket(FConnection->Stream()),
      FWriteDeadline(AWriteDeadline),
      FPing(APing),
      FWriteTimer(FConnection->Stream().get_executor()),
      FPingTimer(FConnection->Stream().get_executor()),
      FHeal(AHealRest),
      FHealTimer(FConnection->Stream().get_executor()),
      FRateTimer(FConnection->Stream().get_executor()) {}

void TStreamSession::Accept(const TRequest& ARequest, TInput AInput, TReady AReady) {
  FInput = std::move(AInput);
  FReady = std::move(AReady);
  // No permessage-deflate: the pictures of an update come compressed already, and the
  // websocket's deflate, even at its lowest level, took a third of the server's time
  // under a busy terminal (its Huffman trees are built anew for every message).
  FSocket.read_message_max(kMaxPageMessageBytes);
  // An update is one frame: no write per 4 KB piece of it.
  FSocket.auto_fragment(false);
  FSocket.binary(true);
  FSocket.control_callback(
      [this](websocket::frame_type, boost::beast::string_view) { FConnection->MarkActive(); });
  FSocket.async_accept(ARequest, [self = shared_from_this()](error_code ec) {
    if (ec || !self->FConnection->IsOpen()) {
      self->End();
      return;
    }
    self->FOpen = true;
    self->FConnection->MarkActive();
    self->Read();
    self->ArmPing();
    self->FReady(true);
  });
}

bool TStreamSession::CanSend() const {
  return FOpen && !FClosing && FNextSerial - 1 - FAcked < kMaxUnacknowledged &&
         Tokens(std::chrono::steady_clock::now()) >= 1;
}

double TStreamSession::Tokens(std::chrono::steady_clock::time_point ANow) const {
  const std::chrono::duration<double> since = ANow - FTokensAt;
  return std::min(kBurst, FTokens + since.count() * kUpdatesPerSecond);
}

void TStreamSession::Send(std::string AUpdate) {
  // The update went through the compression context already: one not sent would leave the
  // page's context behind the server's.
  if (!CanSend()) throw EStreamUpdate("an update the stream cannot take now");
  ++FNextSerial;
  FOut.push_back(std::move(AUpdate));
  WriteNext();
  ArmHeal();
  TakeToken();
}

void TStreamSession::TakeToken() {
  const auto now = std::chrono::steady_clock::now();
  FTokens = Tokens(now) - 1;
  FTokensAt = now;
  if (FTokens >= 1) return;
  const std::chrono::duration<double> wait((1 - FTokens) / kUpdatesPerSecond);
  FRateTimer.expires_at(now + std::chrono::ceil<std::chrono::steady_clock::duration>(wait));
  FRateTimer.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || !self->FOpen || self->FClosing) return;
    self->FReady(false);
  });
}

void TStreamSession::ArmHeal() {
  const auto due = FHeal.NextDue();
  if (!due) return;
  FHealTimer.expires_at(*due);
  FHealTimer.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || !self->FOpen || self->FClosing) return;
    self->FReady(false);
  });
}

void TStreamSession::WriteNext() {
  if (FWriting || FOut.empty() || !FOpen) return;
  FWriting = true;
  FWriteTimer.expires_after(FWriteDeadline);
  FWriteTimer.async_wait([self = shared_from_this()](error_code ec) {
    if (ec) return;
    // The page takes nothing in: its connection goes, and with it the stream. Reset, not
    // closed: what the kernel still holds for it is dropped instead of trickled out.
    boost::system::error_code ignored;
    self->FConnection->Stream().Socket().set_option(boost::asio::socket_base::linger(true, 0),
                                                    ignored);
    ReportRequestFailure(
        "stream write", "GET /stream",
        std::make_exception_ptr(EStreamStuck(
            "no update written for " + std::to_string(self->FWriteDeadline.count()) + " ms")));
    self->End();
  });
  FSocket.async_write(boost::asio::buffer(FOut.front()),
                      [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
}

void TStreamSession::OnWritten(error_code AError) {
  FWriting = false;
  FWriteTimer.cancel();
  FOut.pop_front();
  if (AError) {
    End();
    return;
  }
  FConnection->MarkActive();
  WriteNext();
}

void TStreamSession::Read() {
  FSocket.async_read(FIn, [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
}

void TStreamSession::OnRead(error_code AError) {
  if (AError) {
    // A message too large has been answered with its close code by the websocket itself.
    End();
    return;
  }
  FConnection->MarkActive();
  if (!FSocket.got_binary()) {
    Close(websocket::close_code::unknown_data);
    return;
  }
  const auto data = FIn.cdata();
  std::optional<TPageMessage> message =
      ParsePageMessage(std::string_view(static_cast<const char*>(data.data()), data.size()));
  FIn.consume(FIn.size());
  if (!message) {
    Close(websocket::close_code::bad_payload);
    return;
  }
  if (message->Kind == TPageMessageKind::Ack) {
    // Only an update that was sent and is not yet acknowledged can be acknowledged.
    const uint32_t outstanding = FNextSerial - 1 - FAcked;
    if (message->Serial - FAcked - 1 >= outstanding) {
      Close(websocket::close_code::bad_payload);
      return;
    }
    FAcked = message->Serial;
    Read();
    FReady(false);
    return;
  }
  try {
    FInput(*message);
  } catch (...) {
    ReportRequestFailure("stream input", "GET /stream");
    Close(websocket::close_code::policy_error);
    return;
  }
  Read();
}

void TStreamSession::ArmPing() {
  FPingTimer.expires_after(FPing);
  FPingTimer.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || !self->FOpen || self->FClosing) return;
    if (!self->FWriting)
      self->FSocket.async_ping({}, [self](error_code e) {
        if (e) self->End();
      });
    self->ArmPing();
  });
}

void TStreamSession::Close(websocket::close_code ACode) {
  if (!FOpen || FClosing) {
    End();
    return;
  }
  FClosing = true;
  FSocket.async_close(ACode, [self = shared_from_this()](error_code) { self->End(); });
}

void TStreamSession::End() {
  FOpen = false;
  FWriteTimer.cancel();
  FPingTimer.cancel();
  FHealTimer.cancel();
  FRateTimer.cancel();
  FConnection->Close();
}

}  // namespace qv
