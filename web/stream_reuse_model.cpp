#include "web/stream_reuse_model.h"

#include <xxhash.h>

#include <new>
#include <random>

namespace qv {

void TStreamReuseModel::TStateFree::operator()(XXH3_state_t* AState) const {
  XXH3_freeState(AState);
}

TStreamReuseModel::TStreamReuseModel(uint64_t ASeed)
    : FSeed(ASeed), FState(XXH3_createState()), FOlder(kEntries, kNone), FNewer(kEntries, kNone) {
  if (!FState) throw std::bad_alloc();
  FIds.reserve(kEntries);
  FKeys.reserve(kEntries);
}

TReuseKey TStreamReuseModel::KeyOf(const TBitmap& AImage, const TRect& ARect) const {
  XXH3_state_t* state = FState.get();
  XXH3_128bits_reset_withSeed(state, FSeed);
  // Whole pixels (B, G, R and the fourth byte): contents equal in these are equal on the
  // page; a fourth byte that differs only costs a hit.
  const size_t rowBytes = size_t(ARect.Width()) * 4;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    XXH3_128bits_update(state, AImage.ScanLine(y) + size_t(ARect.Left) * 4, rowBytes);
  const XXH128_hash_t hash = XXH3_128bits_digest(state);
  return TReuseKey{hash.low64, hash.high64, ARect.Width(), ARect.Height()};
}

bool TStreamReuseModel::Keeps(const TRect& ARect) {
  return ARect.Width() <= kMaxSide && ARect.Height() <= kMaxSide &&
         ARect.Width() * ARect.Height() >= kMinPixels;
}

std::optional<TStreamReuseModel::TId> TStreamReuseModel::Find(const TReuseKey& AKey) {
  const auto it = FIds.find(AKey);
  if (it == FIds.end()) return std::nullopt;
  Unlink(it->second);
  LinkNewest(it->second);
  return it->second;
}

TStreamReuseModel::TId TStreamReuseModel::Store(const TReuseKey& AKey) {
  if (const auto known = Find(AKey)) return *known;
  TId id;
  if (FKeys.size() < kEntries) {
    id = static_cast<TId>(FKeys.size());
    FKeys.push_back(AKey);
  } else {
    id = FOldest;
    Unlink(id);
    FIds.erase(FKeys[id]);
    FKeys[id] = AKey;
  }
  FIds.emplace(AKey, id);
  LinkNewest(id);
  return id;
}

void TStreamReuseModel::Unlink(TId AId) {
  const TId older = FOlder[AId], newer = FNewer[AId];
  (older == kNone ? FOldest : FNewer[older]) = newer;
  (newer == kNone ? FNewest : FOlder[newer]) = older;
  FOlder[AId] = FNewer[AId] = kNone;
}

void TStreamReuseModel::LinkNewest(TId AId) {
  FOlder[AId] = FNewest;
  FNewer[AId] = kNone;
  (FNewest == kNone ? FOldest : FNewer[FNewest]) = AId;
  FNewest = AId;
}

uint64_t NewReuseSeed() {
  std::random_device source;
  return (uint64_t{source()} << 32) ^ source();
}

}  // namespace qv
