#pragma once
// The per-request work of the server: method check, the authentication decision, the cross-
// site refusal, the routing of the five paths, the static-file answer, and the /json wait.
// Also keeps the open connections for the idle sweep and for Stop.

#include <boost/asio/io_context.hpp>
#include <memory>
#include <unordered_map>

#include "web/http_connection.h"
#include "web/json_wait.h"
#include "web/static_files.h"
#include "web/viewer_registry.h"

namespace qv {

class TMirrorManager;
class IMouseSink;
class IKeySink;
class TAuthenticator;
class TAuthConnectionState;

class TRequestRouter : public IRequestRouter {
 public:
  TRequestRouter(boost::asio::io_context& AIo, TMirrorManager& AManager, IMouseSink& AMouse,
                 TAuthenticator& AAuth, TStaticFiles AFiles, const TServerPeriods& APeriods);
  ~TRequestRouter() override;

  // A newly accepted connection.
  void Add(const std::shared_ptr<THttpConnection>& AConnection);
  // Closes every connection idle for more than the keep-alive time, or whose head is
  // overdue.
  void SweepIdle();
  void CloseAll();
  // Where /keyboard and /wheel inject; without one they get the static-file answer.
  void SetKeySink(IKeySink* AKeys) { FKeys = AKeys; }
  size_t ConnectionCount() const { return FConnections.size(); }

  void HandleRequest(const std::shared_ptr<THttpConnection>& AConnection,
                     const THttpRequest& ARequest) override;
  void ConnectionClosed(THttpConnection& AConnection) override;

 private:
  void Route(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  void ServeClientPage(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeJson(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  bool JsonPass(const std::shared_ptr<THttpConnection>& AConnection, bool AReset);
  // /json of a viewer that names itself.
  void ServeViewerJson(const std::shared_ptr<THttpConnection>& AConnection,
                       const THttpRequest& ARequest, const std::string& AToken);
  // One pass for the waiting viewers, then their answers.
  void ViewerPass();
  // Answers every waiting viewer that has something pending.
  void AnswerViewers();
  // The pause of the viewers' wait: one for all of them.
  void ArmViewerTimer();
  void ServeMouse(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeImage(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeStatic(THttpConnection& AConnection, const THttpRequest& ARequest, bool AHeadOnly);

  TMirrorManager& FManager;
  IMouseSink& FMouse;
  IKeySink* FKeys = nullptr;
  TAuthenticator& FAuth;
  TStaticFiles FFiles;
  TServerPeriods FPeriods;
  TJsonWaitStack FJsonWaits;
  TViewerRegistry FViewers;
  // What the viewers' own passes found, for the shared viewer of the requests without a
  // token: its passes would not see those changes again.
  TViewerPending FShared{false};
  TPassPacer FViewerPacer;
  struct TEntry {
    std::weak_ptr<THttpConnection> Connection;
    std::unique_ptr<TAuthConnectionState> Auth;
  };
  std::unordered_map<const THttpConnection*, TEntry> FConnections;
};

}  // namespace qv
