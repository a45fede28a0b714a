#include "web/request_router.h"

#include <unistd.h>

#include <vector>

#include "capture/mirror_manager.h"
#include "web/ascii_text.h"
#include "web/auth/authenticator.h"
#include "web/cursor_endpoint.h"
#include "web/error_answers.h"
#include "web/failure_log.h"
#include "web/input_endpoints.h"

namespace qv {

TRequestRouter::TRequestRouter(boost::asio::io_context& AIo, TMirrorManager& AManager,
                               IMouseSink& AMouse, TAuthenticator& AAuth, TStaticFiles AFiles,
                               const TServerPeriods& APeriods)
    : FManager(AManager),
      FMouse(AMouse),
      FAuth(AAuth),
      FFiles(std::move(AFiles)),
      FPeriods(APeriods),
      FJsonWaits(
          AIo,
          [this](const std::shared_ptr<THttpConnection>& c, bool reset) {
            return JsonPass(c, reset);
          },
          AManager.DamageSource(), APeriods.JsonWait),
      // A waiting GET is answered before its silent connection meets the idle limit.
      FClipboard(AIo, std::min(APeriods.ClipboardWait, APeriods.KeepAlive / 2)),
      FViewers(APeriods.ViewerLifetime),
      FViewerPacer(AIo, AManager.DamageSource(), APeriods.JsonWait) {}

TRequestRouter::~TRequestRouter() = default;

void TRequestRouter::Add(const std::shared_ptr<THttpConnection>& AConnection) {
  FConnections[AConnection.get()] = {AConnection, std::make_unique<TAuthConnectionState>()};
}

void TRequestRouter::SweepIdle() {
  const auto now = THttpConnection::TClock::now();
  const auto limit = now - FPeriods.KeepAlive;
  const auto headLimit = now - FPeriods.HeadDeadline;
  std::vector<std::shared_ptr<THttpConnection>> idle;
  for (auto& [key, entry] : FConnections) {
    auto c = entry.Connection.lock();
    if (c && (c->LastActivity() < limit || c->HeadStartedBefore(headLimit))) idle.push_back(c);
  }
  for (auto& c : idle) c->Close();
}

void TRequestRouter::CloseAll() {
  std::vector<std::shared_ptr<THttpConnection>> all;
  for (auto& [key, entry] : FConnections) {
    if (auto c = entry.Connection.lock()) all.push_back(c);
  }
  for (auto& c : all) c->Close();
  FConnections.clear();
  FJsonWaits.Clear();
  FClipboard.Clear();
  FViewers.Clear();
  FViewerPacer.Cancel();
}

void TRequestRouter::ConnectionClosed(THttpConnection& AConnection) {
  FJsonWaits.Remove(AConnection);
  FClipboard.ConnectionClosed(AConnection);
  FViewers.StopWaiting(AConnection);
  FConnections.erase(&AConnection);
}

void TRequestRouter::HandleRequest(const std::shared_ptr<THttpConnection>& AConnection,
                                   const THttpRequest& ARequest) {
  try {
    const std::string& method = ARequest.Method;
    if (method != "GET" && method != "HEAD" && method != "POST") {
      AConnection->Send(ErrorAnswer(501));
      return;
    }
    auto entry = FConnections.find(AConnection.get());
    if (entry == FConnections.end()) return;
    const THandler endpoint = FindEndpoint(ARequest);
    const bool plainPage = SameTextAscii(ARequest.Path, "/") && ARequest.Params.empty();
    const bool acts = endpoint && !plainPage && !AConnection->RedirectsToHttps();
    TRequestVerdict verdict = JudgeRequest(ARequest, AConnection->Scheme(), FRules, acts);
    if (verdict != TRequestVerdict::Pass) {
      AConnection->Send(VerdictAnswer(verdict));
      return;
    }
    if (AConnection->RedirectsToHttps()) {
      RedirectToHttps(*AConnection, ARequest);
      return;
    }
    TAuthRequest authRequest{ARequest.Method,
                             ARequest.Target,
                             {},
                             AConnection->PeerAddress(),
                             AConnection->ChannelBinding()};
    for (const auto& [name, value] : ARequest.Headers) {
      if (SameTextAscii(name, "Authorization")) authRequest.Authorization.push_back(value);
    }
    TAuthDecision decision = FAuth.Decide(authRequest, *entry->second.Auth);
    if (!decision.Allowed) {
      THttpAnswer refused;
      refused.Status = decision.Status;
      refused.Reason = decision.Reason;
      refused.ContentType = decision.ContentType;
      for (const THeaderLine& line : decision.Headers) {
        refused.ExtraHeaders += line.Name + ": " + line.Value + "\r\n";
      }
      refused.Body = decision.Body;
      AConnection->Send(std::move(refused));
      return;
    }
    if (endpoint) {
      (this->*endpoint)(AConnection, ARequest);
    } else if (method == "HEAD") {
      ServeStatic(*AConnection, ARequest, true);
    } else if (method == "GET") {
      ServeStatic(*AConnection, ARequest, false);
    } else {
      // Nothing else is ever posted to this server.
      bool outside = FFiles.Lookup(ARequest.Path).Result == TStaticResult::Forbidden;
      AConnection->Send(ErrorAnswer(outside ? 403 : 404));
    }
  } catch (...) {
    // The request ends without an answer; the server and the other connections go on.
    ReportRequestFailure("request", AConnection->RequestLine());
    AConnection->Abort();
  }
}

TRequestRouter::THandler TRequestRouter::FindEndpoint(const THttpRequest& ARequest) const {
  // What an endpoint needs before it is served; without it, its path is a file's.
  enum TNeeds { kNothing, kKeys, kClipboard, kCursor };
  static const struct {
    const char* Path;
    THandler Serve;
    TNeeds Needs;
    bool TakesPost;
  } kEndpoints[] = {
      {"/", &TRequestRouter::ServeClientPage, kNothing, false},
      {"/json", &TRequestRouter::ServeJson, kNothing, false},
      {"/mouse", &TRequestRouter::ServeMouse, kNothing, false},
      {"/keyboard", &TRequestRouter::ServeKeyInput, kKeys, false},
      {"/wheel", &TRequestRouter::ServeKeyInput, kKeys, false},
      // The one path that takes posted data: a clipboard text.
      {"/clipboard", &TRequestRouter::ServeClipboard, kClipboard, true},
      {"/cursor", &TRequestRouter::ServeCursor, kCursor, false},
      {"/img", &TRequestRouter::ServeImage, kNothing, false},
      {"/stream", &TRequestRouter::ServeStream, kNothing, false},
  };
  const bool get = ARequest.Method == "GET";
  if (!get && ARequest.Method != "POST") return nullptr;
  for (const auto& e : kEndpoints) {
    if (!SameTextAscii(ARequest.Path, e.Path) || !(get || e.TakesPost)) continue;
    switch (e.Needs) {
      case kKeys:
        if (!FKeys) return nullptr;
        break;
      case kClipboard:
        if (!FClipboard.Serves()) return nullptr;
        break;
      case kCursor:
        if (!FCursor) return nullptr;
        break;
      case kNothing:
        break;
    }
    return e.Serve;
  }
  // "/key" and every file of the document folder.
  return nullptr;
}

void TRequestRouter::RedirectToHttps(THttpConnection& AConnection, const THttpRequest& ARequest) {
  const std::string host = ARequest.Header("Host");
  THttpAnswer answer;
  answer.Status = 301;
  answer.Reason = "Moved Permanently";
  const std::string location =
      "https://" + (host.empty() ? AConnection.LocalAuthority() : host) + ARequest.Target;
  answer.ExtraHeaders = "Location: " + location + "\r\n";
  answer.Body = "<HTML><BODY>This server speaks HTTPS: <A HREF=\"" + location + "\">" + location +
                "</A></BODY></HTML>\r\n";
  answer.CloseConnection = true;
  AConnection.Send(std::move(answer));
}

void TRequestRouter::ServeKeyInput(const std::shared_ptr<THttpConnection>& AConnection,
                                   const THttpRequest& ARequest) {
  // Keys and the wheel act on the desktop as the pointer does.
  if (SameTextAscii(ARequest.Path, "/keyboard")) {
    AConnection->Send(ServeKeyboard(*FKeys, ARequest));
  } else {
    AConnection->Send(ServeWheel(FMouse, *FKeys, ARequest));
  }
}

void TRequestRouter::ServeClipboard(const std::shared_ptr<THttpConnection>& AConnection,
                                    const THttpRequest& ARequest) {
  // The clipboard's texts are as private as the desktop's pixels, and taking one sets what
  // the desktop pastes: judged by origin as every endpoint is.
  FClipboard.Serve(AConnection, ARequest);
}

void TRequestRouter::ServeCursor(const std::shared_ptr<THttpConnection>& AConnection,
                                 const THttpRequest&) {
  // What the desktop shows is for this site's pages only, as every endpoint is.
  AConnection->Send(qv::ServeCursor(*FCursor));
}

void TRequestRouter::ServeStatic(THttpConnection& AConnection, const THttpRequest& ARequest,
                                 bool AHeadOnly) {
  TStaticLookup found = FFiles.Lookup(ARequest.Path);
  THttpAnswer answer;
  if (found.Result == TStaticResult::Forbidden) {
    answer = ErrorAnswer(403);
  } else if (found.Result == TStaticResult::NotFound) {
    answer = ErrorAnswer(404);
  } else {
    TFileBytes file = ReadFileBytes(found.File);
    if (IsResourceShortage(file.Error)) {
      // Out of descriptors or memory for a moment: the file is there, ask again.
      answer = ErrorAnswer(503);
    } else if (file.Error) {
      answer = ErrorAnswer(404);
    } else {
      answer.ContentType = ContentTypeOf(found.File);
      answer.Body = std::move(file.Bytes);
      if (answer.ContentType == "text/html") answer.ExtraHeaders = kFramingLines;
    }
  }
  answer.HeadOnly = AHeadOnly;
  AConnection.Send(std::move(answer));
}

}  // namespace qv
