#pragma once
// The viewers that name themselves (header X-Quorvel-Viewer on /json): per viewer what it has
// not been sent (TViewerPending) and its waiting request. A viewer is dropped a lifetime
// after its last request, and at most kMaxViewers are kept (the longest idle goes first;
// an open stream keeps its viewer, see Use);
// a viewer the registry does not know is a new one and gets the whole picture.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "capture/mirror_list.h"
#include "capture/viewer_pending.h"

namespace qv {

class THttpConnection;
class TStreamSession;

// 1 to 64 characters of A-Z, a-z, 0-9, "_" and "-".
bool IsViewerToken(std::string_view AToken);

class TViewerRegistry {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr size_t kMaxViewers = 64;

  struct TViewer {
    TViewerPending Pending;
    TClock::time_point LastUse;
    std::weak_ptr<THttpConnection> Waiting;  // its /json waiting for a change
    std::weak_ptr<TStreamSession> Stream;    // its open /stream, which keeps it alive
  };

  explicit TViewerRegistry(std::chrono::milliseconds ALifetime) : FLifetime(ALifetime) {}

  // The viewer of AToken, made (with the whole picture pending) when unknown, its last use
  // set to ANow. Drops the expired viewers first, and the longest idle ones beyond the bound;
  // a dropped viewer's waiting request is closed.
  TViewer& Use(const std::string& AToken, TClock::time_point ANow);
  // Adds what a pass found to every viewer.
  void Record(const TMirrorList::TMirrors& AMirrors, bool ALayoutChanged);
  // Every viewer is to be sent the whole picture: a pass failed, perhaps after some mirrors
  // had taken its changes into their reference images, so what it found is known to none.
  void LoseTrack();
  // The viewers waiting with something to send, their tokens.
  template <class TVisit>
  void ForEachWaiting(TVisit AVisit) {
    for (auto& [token, viewer] : FViewers)
      if (!viewer.Waiting.expired()) AVisit(token, viewer);
  }
  // The viewers with an open stream.
  template <class TVisit>
  void ForEachStream(TVisit AVisit) {
    for (auto& [token, viewer] : FViewers)
      if (auto stream = viewer.Stream.lock()) AVisit(viewer, *stream);
  }
  // A /json waits, or a stream can take an update.
  bool AnyWaiting() const;
  // A viewer has an open stream.
  bool AnyStream() const;
  // A viewer without an open stream whose page reads /json: one waiting now, or one that
  // asked within its lifetime (ANow back) and will again.
  bool AnyLongPoll(TClock::time_point ANow) const;
  // The request of AConnection waits no more (closed, answered elsewhere).
  void StopWaiting(const THttpConnection& AConnection);
  size_t Size() const { return FViewers.size(); }
  void Clear() { FViewers.clear(); }

 private:
  void Drop(std::map<std::string, TViewer>::iterator AViewer);

  std::chrono::milliseconds FLifetime;
  std::map<std::string, TViewer> FViewers;
};

}  // namespace qv
