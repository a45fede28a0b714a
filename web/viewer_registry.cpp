#include "web/viewer_registry.h"

#include "web/http_connection.h"
#include "web/stream_session.h"

namespace qv {

bool IsViewerToken(std::string_view AToken) {
  if (AToken.empty() || AToken.size() > 64) return false;
  for (char c : AToken) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void TViewerRegistry::Drop(std::map<std::string, TViewer>::iterator AViewer) {
  std::shared_ptr<THttpConnection> waiting = AViewer->second.Waiting.lock();
  std::shared_ptr<TStreamSession> stream = AViewer->second.Stream.lock();
  FViewers.erase(AViewer);
  if (waiting) waiting->Close();
  if (stream) stream->Close(boost::beast::websocket::close_code::going_away);
}

TViewerRegistry::TViewer& TViewerRegistry::Use(const std::string& AToken, TClock::time_point ANow) {
  for (auto it = FViewers.begin(); it != FViewers.end();) {
    auto next = std::next(it);
    // A waiting viewer is in use; its request ends by the idle limit long before this.
    if (it->first != AToken && it->second.Waiting.expired() && it->second.Stream.expired() &&
        ANow - it->second.LastUse > FLifetime)
      Drop(it);
    it = next;
  }
  auto found = FViewers.find(AToken);
  if (found == FViewers.end()) {
    while (FViewers.size() >= kMaxViewers) {
      // A viewer with an open stream is in use however long ago it last asked: the longest
      // idle of the others goes, and one with a stream only when every viewer has one.
      auto idlest = FViewers.end();
      for (int streams = 0; streams < 2 && idlest == FViewers.end(); ++streams)
        for (auto it = FViewers.begin(); it != FViewers.end(); ++it)
          if ((streams || it->second.Stream.expired()) &&
              (idlest == FViewers.end() || it->second.LastUse < idlest->second.LastUse))
            idlest = it;
      Drop(idlest);
    }
    found = FViewers.emplace(AToken, TViewer{}).first;
  }
  found->second.LastUse = ANow;
  return found->second;
}

void TViewerRegistry::Record(const TMirrorList::TMirrors& AMirrors, bool ALayoutChanged) {
  // Only a stream's page draws copies; a /json page gets the moved pixels.
  for (auto& [token, viewer] : FViewers)
    viewer.Pending.Record(AMirrors, ALayoutChanged, !viewer.Stream.expired());
}

void TViewerRegistry::LoseTrack() {
  for (auto& [token, viewer] : FViewers) viewer.Pending.Whole = true;
}

bool TViewerRegistry::AnyWaiting() const {
  for (const auto& [token, viewer] : FViewers)
    if (!viewer.Waiting.expired()) return true;
  for (const auto& [token, viewer] : FViewers)
    if (auto stream = viewer.Stream.lock(); stream && stream->CanSend()) return true;
  return false;
}

bool TViewerRegistry::AnyStream() const {
  for (const auto& [token, viewer] : FViewers)
    if (!viewer.Stream.expired()) return true;
  return false;
}

bool TViewerRegistry::AnyLongPoll(TClock::time_point ANow) const {
  for (const auto& [token, viewer] : FViewers)
    if (viewer.Stream.expired() &&
        (!viewer.Waiting.expired() || ANow - viewer.LastUse <= FLifetime))
      return true;
  return false;
}

void TViewerRegistry::StopWaiting(const THttpConnection& AConnection) {
  for (auto& [token, viewer] : FViewers)
    if (auto c = viewer.Waiting.lock(); c && c.get() == &AConnection) viewer.Waiting.reset();
}

}  // namespace qv
