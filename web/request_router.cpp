#include "web/request_router.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "capture/mirror_manager.h"
#include "web/ascii_text.h"
#include "web/auth/authenticator.h"
#include "web/cross_site.h"
#include "web/error_answers.h"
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
  FViewers.Clear();
  FViewerPacer.Cancel();
}

void TRequestRouter::ConnectionClosed(THttpConnection& AConnection) {
  FJsonWaits.Remove(AConnection);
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
    TAuthRequest authRequest{ARequest.Method, ARequest.Target, {}};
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
    if (method == "GET") {
      Route(AConnection, ARequest);
    } else if (method == "HEAD") {
      ServeStatic(*AConnection, ARequest, true);
    } else {
      // Nothing is ever posted to this server.
      bool outside = FFiles.Lookup(ARequest.Path).Result == TStaticResult::Forbidden;
      AConnection->Send(ErrorAnswer(outside ? 403 : 404));
    }
  } catch (...) {
    // The request ends without an answer; the server and the other connections go on.
    AConnection->Abort();
  }
}

void TRequestRouter::Route(const std::shared_ptr<THttpConnection>& AConnection,
                           const THttpRequest& ARequest) {
  const std::string& path = ARequest.Path;
  if (SameTextAscii(path, "/")) {
    ServeClientPage(*AConnection, ARequest);
  } else if (SameTextAscii(path, "/json")) {
    ServeJson(AConnection, ARequest);
  } else if (SameTextAscii(path, "/mouse")) {
    if (IsCrossSiteRequest(ARequest)) {
      AConnection->Send(ErrorAnswer(403));
    } else {
      ServeMouse(*AConnection, ARequest);
    }
  } else if (FKeys && (SameTextAscii(path, "/keyboard") || SameTextAscii(path, "/wheel"))) {
    // Keys and the wheel act on the desktop as the pointer does.
    if (IsCrossSiteRequest(ARequest)) {
      AConnection->Send(ErrorAnswer(403));
    } else if (SameTextAscii(path, "/keyboard")) {
      AConnection->Send(ServeKeyboard(*FKeys, ARequest));
    } else {
      AConnection->Send(ServeWheel(FMouse, *FKeys, ARequest));
    }
  } else if (SameTextAscii(path, "/key")) {
    ServeStatic(*AConnection, ARequest, false);
  } else if (SameTextAscii(path, "/img")) {
    ServeImage(*AConnection, ARequest);
  } else {
    ServeStatic(*AConnection, ARequest, false);
  }
}

void TRequestRouter::ServeStatic(THttpConnection& AConnection, const THttpRequest& ARequest,
                                 bool AHeadOnly) {
  TStaticLookup found = FFiles.Lookup(ARequest.Path);
  THttpAnswer answer;
  if (found.Result == TStaticResult::Forbidden) {
    answer = ErrorAnswer(403);
  } else {
    std::ifstream in(found.File, std::ios::binary);
    if (found.Result == TStaticResult::NotFound || !in) {
      answer = ErrorAnswer(404);
    } else {
      std::ostringstream body;
      body << in.rdbuf();
      answer.ContentType = ContentTypeOf(found.File);
      answer.Body = std::move(body).str();
    }
  }
  answer.HeadOnly = AHeadOnly;
  AConnection.Send(std::move(answer));
}

}  // namespace qv
