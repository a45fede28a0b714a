#include "capture/image_cache.h"

#include "platform/errors.h"

namespace qv {

void TImageCache::AddImageToCache(const std::string& AID, const TImagePart& APart) {
  std::lock_guard<std::mutex> lock(FLock);
  auto item = std::make_unique<TCacheItem>(AID, APart.Stream(), APart.ImageType(), FClock);
  // try_emplace leaves item untouched when the key exists; it is released on the way out.
  if (!FItems.try_emplace(AID, std::move(item)).second) {
    throw Exception("EListError", "Duplicates not allowed");
  }
}

std::unique_ptr<TCacheItem> TImageCache::ExtractImageFromCache(const std::string& AID) {
  std::lock_guard<std::mutex> lock(FLock);
  auto node = FItems.extract(AID);
  if (node.empty()) return nullptr;
  return std::move(node.mapped());
}

void TImageCache::ClearCache() {
  std::lock_guard<std::mutex> lock(FLock);
  FItems.clear();
}

void TImageCache::DropExpired() {
  std::lock_guard<std::mutex> lock(FLock);
  DropExpiredImages(FItems, FClock.Now());
}

void TImageCache::KeepWithinBytes() {
  // Once per document rather than per image: summing the cache at every insertion made
  // filling it quadratic.
  std::lock_guard<std::mutex> lock(FLock);
  KeepImagesWithinBytes(FItems);
}

void TImageCache::ForEach(const std::function<void(const TCacheItem&)>& AVisit) const {
  std::lock_guard<std::mutex> lock(FLock);
  for (const auto& entry : FItems) AVisit(*entry.second);
}

}  // namespace qv
