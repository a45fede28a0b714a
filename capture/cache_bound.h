#pragma once
// The bound of the image cache. An image whose /img request never comes (its client went
// away between document and fetch) would otherwise stay until the program ends.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "capture/cache_item.h"
#include "platform/clock.h"

namespace qv {

using TImageCacheItems = std::map<std::string, std::unique_ptr<TCacheItem>>;

// Images no client fetched within this time are dropped at the next frame document.
constexpr int64_t kImageCacheMaxAgeMs = 60000;
// The cache never holds more image bytes than this; the oldest images go first.
constexpr size_t kImageCacheMaxBytes = size_t{256} << 20;

// Drops every item added more than AMaxAgeMs before ANow.
void DropExpiredImages(TImageCacheItems& ACache, TDateTime ANow,
                       int64_t AMaxAgeMs = kImageCacheMaxAgeMs);

// Drops the oldest items until the cache holds at most AMaxBytes image bytes.
void KeepImagesWithinBytes(TImageCacheItems& ACache, size_t AMaxBytes = kImageCacheMaxBytes);

}  // namespace qv
