#pragma once
// The per-request work of the server: method check, the Host and cross-site rules, the
// authentication decision, the routing of the endpoints, the static-file answer, and the
// /json wait. Also keeps the open connections for the idle sweep and for Stop.
//
// Every endpoint in the table of FindEndpoint acts on the desktop, reads it or changes the
// client options, so every one of them, present and future, is judged by its origin; only
// the static files and the plain page ("/" without a query) are not.

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <memory>
#include <optional>
#include <unordered_map>

#include "web/clipboard_endpoint.h"
#include "web/cross_site.h"
#include "web/http_connection.h"
#include "web/json_wait.h"
#include "web/static_files.h"
#include "web/stream_protocol.h"
#include "web/viewer_registry.h"

namespace qv {

class TMirrorManager;
class IMouseSink;
class IKeySink;
class ICursorSource;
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
  // Where /cursor reads the pointer's shape; without one it gets the static-file answer.
  void SetCursorSource(ICursorSource* ACursor) { FCursor = ACursor; }
  // /clipboard, GET and POST; served once a clipboard is attached.
  TClipboardEndpoint& Clipboard() { return FClipboard; }
  // Which Host values and origins are served (set at every start).
  void SetRequestRules(TRequestRules ARules) { FRules = std::move(ARules); }
  TStaticFiles& StaticFiles() { return FFiles; }
  size_t ConnectionCount() const { return FConnections.size(); }

  void HandleRequest(const std::shared_ptr<THttpConnection>& AConnection,
                     const THttpRequest& ARequest) override;
  void ConnectionClosed(THttpConnection& AConnection) override;

 private:
  using THandler = void (TRequestRouter::*)(const std::shared_ptr<THttpConnection>&,
                                            const THttpRequest&);
  // The handler of a request; null for the static-file answer (and the refusal of a POST).
  THandler FindEndpoint(const THttpRequest& ARequest) const;
  void RedirectToHttps(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeClientPage(const std::shared_ptr<THttpConnection>& AConnection,
                       const THttpRequest& ARequest);
  void ServeJson(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  bool JsonPass(const std::shared_ptr<THttpConnection>& AConnection, bool AReset);
  void ServeMouse(const std::shared_ptr<THttpConnection>& AConnection,
                  const THttpRequest& ARequest);
  void ServeKeyInput(const std::shared_ptr<THttpConnection>& AConnection,
                     const THttpRequest& ARequest);
  void ServeCursor(const std::shared_ptr<THttpConnection>& AConnection,
                   const THttpRequest& ARequest);
  void ServeImage(const std::shared_ptr<THttpConnection>& AConnection,
                  const THttpRequest& ARequest);
  void ServeClipboard(const std::shared_ptr<THttpConnection>& AConnection,
                      const THttpRequest& ARequest);
  // /json of a viewer that names itself.
  void ServeViewerJson(const std::shared_ptr<THttpConnection>& AConnection,
                       const THttpRequest& ARequest, const std::string& AToken);
  // One pass for the waiting viewers, then their answers.
  void ViewerPass();
  // Answers every waiting viewer that has something pending.
  void AnswerViewers();
  // The pause of the viewers' wait: one for all of them.
  void ArmViewerTimer();
  // /stream?viewer=TOKEN: the viewer's delivery over a WebSocket (stream_endpoint.cpp).
  void ServeStream(const std::shared_ptr<THttpConnection>& AConnection,
                   const THttpRequest& ARequest);
  // Sends an update to every stream that can take one and has something pending.
  void AnswerStreams();
  void StreamInput(const TPageMessage& AMessage);
  void ServeStatic(THttpConnection& AConnection, const THttpRequest& ARequest, bool AHeadOnly);

  TMirrorManager& FManager;
  IMouseSink& FMouse;
  IKeySink* FKeys = nullptr;
  ICursorSource* FCursor = nullptr;
  TAuthenticator& FAuth;
  TStaticFiles FFiles;
  TRequestRules FRules;
  TServerPeriods FPeriods;
  TJsonWaitStack FJsonWaits;
  TClipboardEndpoint FClipboard;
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
