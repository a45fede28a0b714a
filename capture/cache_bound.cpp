#include "capture/cache_bound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// Whole milliseconds between two date-times. Not taken modulo one day: an image left for a
// day and a few seconds is old, not a few seconds old.
int64_t AgeMs(TDateTime AAdded, TDateTime ANow) {
  return std::llround(std::fabs(ANow - AAdded) * 86400000.0);
}

}  // namespace

void DropExpiredImages(TImageCacheItems& ACache, TDateTime ANow, int64_t AMaxAgeMs) {
  std::erase_if(ACache,
                [&](const auto& entry) { return AgeMs(entry.second->Added(), ANow) > AMaxAgeMs; });
}

void KeepImagesWithinBytes(TImageCacheItems& ACache, size_t AMaxBytes) {
  size_t total = 0;
  for (const auto& entry : ACache) total += entry.second->Size();
  if (total <= AMaxBytes) return;

  std::vector<TImageCacheItems::iterator> byAge;
  byAge.reserve(ACache.size());
  for (auto it = ACache.begin(); it != ACache.end(); ++it) byAge.push_back(it);
  std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) {
    return a->second->Added() < b->second->Added();
  });
  for (const auto& it : byAge) {
    if (total <= AMaxBytes) break;
    total -= it->second->Size();
    ACache.erase(it);
  }
}

}  // namespace qv
