#pragma once
// The per-request work of the server: method check, the authentication decision, the cross-
// site refusal, the routing of the five paths (and of the input and clipboard endpoints),
// the static-file answer, and the /json wait.
// Also keeps the open connections for the idle sweep and for Stop.

#include <boost/asio/io_context.hpp>
#include <memory>
#include <unordered_map>

#include "web/clipboard_endpoint.h"
#include "web/http_connection.h"
#include "web/json_wait.h"
#include "web/static_files.h"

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
  size_t ConnectionCount() const { return FConnections.size(); }

  void HandleRequest(const std::shared_ptr<THttpConnection>& AConnection,
                     const THttpRequest& ARequest) override;
  void ConnectionClosed(THttpConnection& AConnection) override;

 private:
  void Route(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  void ServeClientPage(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeJson(const std::shared_ptr<THttpConnection>& AConnection, const THttpRequest& ARequest);
  bool JsonPass(const std::shared_ptr<THttpConnection>& AConnection, bool AReset);
  void ServeMouse(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeImage(THttpConnection& AConnection, const THttpRequest& ARequest);
  void ServeClipboard(const std::shared_ptr<THttpConnection>& AConnection,
                      const THttpRequest& ARequest);
  void ServeStatic(THttpConnection& AConnection, const THttpRequest& ARequest, bool AHeadOnly);

  TMirrorManager& FManager;
  IMouseSink& FMouse;
  IKeySink* FKeys = nullptr;
  ICursorSource* FCursor = nullptr;
  TAuthenticator& FAuth;
  TStaticFiles FFiles;
  TServerPeriods FPeriods;
  TJsonWaitStack FJsonWaits;
  TClipboardEndpoint FClipboard;
  struct TEntry {
    std::weak_ptr<THttpConnection> Connection;
    std::unique_ptr<TAuthConnectionState> Auth;
  };
  std::unordered_map<const THttpConnection*, TEntry> FConnections;
};

}  // namespace qv
