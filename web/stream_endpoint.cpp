// The /stream endpoint of the routing: the upgrade, the updates and the input of the viewer
// streams.
#include <boost/beast/websocket/rfc6455.hpp>

#include "capture/mirror_manager.h"
#include "web/error_answers.h"
#include "web/failure_log.h"
#include "web/input_endpoints.h"
#include "web/query_list.h"
#include "web/request_router.h"
#include "web/stream_session.h"
#include "web/stream_update.h"

namespace qv {

namespace {

namespace http = boost::beast::http;

TStreamSession::TRequest BeastRequest(const THttpRequest& ARequest) {
  TStreamSession::TRequest request;
  request.method(http::verb::get);
  request.target(ARequest.Target);
  request.version(ARequest.Version == "HTTP/1.0" ? 10 : 11);
  for (const auto& [name, value] : ARequest.Headers) request.insert(name, value);
  return request;
}

}  // namespace

void TRequestRouter::ServeStream(const std::shared_ptr<THttpConnection>& AConnection,
                                 const THttpRequest& ARequest) {
  const TStreamSession::TRequest request = BeastRequest(ARequest);
  if (!boost::beast::websocket::is_upgrade(request)) {
    AConnection->Send(ErrorAnswer(400));
    return;
  }
  // A browser's upgrade always names the page it comes from; only our own pages get a
  // stream, whatever the fetch metadata says.
  if (!ARequest.HasHeader("Origin") ||
      !IsOwnOrigin(ARequest.Header("Origin"), ARequest, AConnection->Scheme(), FRules)) {
    // Behind a proxy the browser's origin is the proxy's: without it in AllowedOrigins every
    // page stays on the long-poll, which works, so only this line tells why.
    if (ARequest.HasHeader("Origin"))
      ReportRefusal("stream origin",
                    "Stream refused: its Origin '" +
                        PrintableClientText(ARequest.Header("Origin")) +
                        "' is neither this server's own (" + std::string(AConnection->Scheme()) +
                        "://" + PrintableClientText(ARequest.Header("Host")) +
                        ") nor listed in AllowedOrigins; the page uses the long-poll");
    AConnection->Send(VerdictAnswer(TRequestVerdict::CrossSite));
    return;
  }
  const std::string token = TQueryList(ARequest.Params).Value("viewer");
  if (!IsViewerToken(token)) {
    AConnection->Send(ErrorAnswer(400));
    return;
  }
  TViewerRegistry::TViewer& viewer = FViewers.Use(token, TViewerRegistry::TClock::now());
  // One stream per viewer: a page that opens a new one has given up the old one.
  if (auto old = viewer.Stream.lock()) old->Close(boost::beast::websocket::close_code::normal);
  viewer.Pending.Whole = true;
  auto session = std::make_shared<TStreamSession>(AConnection, FPeriods.StreamWrite,
                                                  FPeriods.KeepAlive / 3, FPeriods.StreamHeal);
  viewer.Stream = session;
  session->Accept(
      request, [this](const TPageMessage& AMessage) { StreamInput(AMessage); },
      [this](bool AOpened) {
        // A new stream gets the whole picture as the screen shows it now.
        if (AOpened)
          ViewerPass();
        else
          AnswerStreams();
        ArmViewerTimer();
      });
}

void TRequestRouter::AnswerStreams() {
  const auto now = TStreamHeal::TClock::now();
  FViewers.ForEachStream([this, now](TViewerRegistry::TViewer& AViewer, TStreamSession& AStream) {
    if (!AStream.CanSend() || (AViewer.Pending.Empty() && !AStream.Heal().AnyDue(now))) return;
    try {
      std::string update = BuildStreamUpdate(FManager, AViewer.Pending, AStream.Heal(),
                                             AStream.Reuse(), AStream.Context(), now);
      if (!update.empty()) AStream.Send(std::move(update));
    } catch (...) {
      ReportRequestFailure("stream update", "GET /stream");
      AViewer.Pending.Whole = true;
      AStream.Close(boost::beast::websocket::close_code::internal_error);
    }
  });
}

void TRequestRouter::StreamInput(const TPageMessage& AMessage) {
  THttpRequest request;
  request.Method = "GET";
  request.Version = "HTTP/1.1";
  THttpAnswer answer;
  switch (AMessage.Kind) {
    case TPageMessageKind::Mouse:
      request.SetTarget("/mouse?" + AMessage.Query);
      answer = qv::ServeMouse(FMouse, request);
      break;
    case TPageMessageKind::Keyboard:
    case TPageMessageKind::Wheel:
      if (!FKeys) throw EStreamInput("this server takes no keys");
      if (AMessage.Kind == TPageMessageKind::Keyboard) {
        request.SetTarget("/keyboard?" + AMessage.Query);
        answer = qv::ServeKeyboard(*FKeys, request);
      } else {
        request.SetTarget("/wheel?" + AMessage.Query);
        answer = qv::ServeWheel(FMouse, *FKeys, request);
      }
      break;
    case TPageMessageKind::Ack:
      return;
  }
  if (answer.Status != 200) throw EStreamInput(answer.Body);
}

}  // namespace qv
