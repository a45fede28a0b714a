// The image cache of TMirrorManager: images of cached-mode documents wait here for their
// single /img fetch.

#include <mutex>

#include "capture/mirror_manager.h"
#include "platform/errors.h"

namespace qv {

void TMirrorManager::AddImageToCache(const std::string& AID, const TImagePart& APart) {
  std::lock_guard<std::recursive_mutex> lock(FImageCacheCs);
  auto item = std::make_unique<TCacheItem>(AID, APart.Stream(), APart.ImageType(), FClock);
  // try_emplace leaves item untouched when the key exists; it is released on the way out.
  if (!FImageCache.try_emplace(AID, std::move(item)).second) {
    throw Exception("EListError", "Duplicates not allowed");
  }
}

std::unique_ptr<TCacheItem> TMirrorManager::ExtractImageFromCache(const std::string& AID) {
  std::lock_guard<std::recursive_mutex> lock(FImageCacheCs);
  auto node = FImageCache.extract(AID);
  if (node.empty()) return nullptr;
  return std::move(node.mapped());
}

void TMirrorManager::ClearCache() {
  std::lock_guard<std::recursive_mutex> lock(FImageCacheCs);
  FImageCache.clear();
}

}  // namespace qv
