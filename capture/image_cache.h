#pragma once
// The image cache: the images of cached-mode frame documents wait here for their single
// /img fetch. Bounded by age and bytes (cache_bound.h) once per document.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/cache_bound.h"
#include "capture/cache_item.h"
#include "capture/image_part.h"
#include "platform/clock.h"

namespace qv {

class TImageCache {
 public:
  // AClock stamps every item; it must outlive the cache.
  explicit TImageCache(const IClock& AClock) : FClock(AClock) {}

  // Keeps a copy of APart's image under AID; an AID already held raises EListError.
  void AddImageToCache(const std::string& AID, const TImagePart& APart);
  // The caller owns the item; none when AID is not cached.
  std::unique_ptr<TCacheItem> ExtractImageFromCache(const std::string& AID);
  void ClearCache();

  // Before a document: drops what no client fetched in time.
  void DropExpired();
  // After a document: drops the oldest images beyond the byte bound.
  void KeepWithinBytes();
  // Every item now waiting, in the order of their IDs.
  void ForEach(const std::function<void(const TCacheItem&)>& AVisit) const;

 private:
  const IClock& FClock;
  mutable std::mutex FLock;
  TImageCacheItems FItems;
};

}  // namespace qv
