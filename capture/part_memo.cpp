#include "capture/part_memo.h"

#include <cstring>

namespace qv {

TPartMemo::TPartMemo(size_t ABytes) : FBound(ABytes) {}

bool TPartMemo::SamePixels(const TEntry& AEntry, const TBitmap& ASource, const TRect& ARect) {
  const size_t rowBytes = RectRowBytes(ASource, ARect);
  const uint8_t* kept = AEntry.Pixels.data();
  for (int32_t y = 0; y < ARect.Height(); ++y, kept += rowBytes)
    if (std::memcmp(kept, RectRow(ASource, ARect, y), rowBytes) != 0) return false;
  return true;
}

TPartMemo::TEntries::iterator TPartMemo::Locate(const TPartMemoKey& AKey, const TBitmap& ASource,
                                                const TRect& ARect) {
  auto [first, last] = FByHash.equal_range(AKey.Hash);
  for (auto it = first; it != last; ++it)
    if (it->second->Key == AKey && SamePixels(*it->second, ASource, ARect)) return it->second;
  return FEntries.end();
}

std::unique_ptr<TImagePart> TPartMemo::Find(const TPartMemoKey& AKey, const TBitmap& ASource,
                                            const TRect& ARect) {
  std::lock_guard<std::mutex> lock(FLock);
  auto entry = Locate(AKey, ASource, ARect);
  if (entry == FEntries.end()) {
    ++FMisses;
    return nullptr;
  }
  ++FHits;
  FEntries.splice(FEntries.begin(), FEntries, entry);
  auto part = std::make_unique<TImagePart>(ARect, entry->ImageType);
  part->FStream = entry->Stream;
  return part;
}

void TPartMemo::Remember(const TPartMemoKey& AKey, const TBitmap& ASource, const TRect& ARect,
                         const TImagePart& APart) {
  const size_t rowBytes = RectRowBytes(ASource, ARect);
  const size_t pixelBytes = rowBytes * static_cast<size_t>(ARect.Height());
  if (pixelBytes > FBound / 8) return;
  TEntry entry{AKey, std::vector<uint8_t>(pixelBytes), APart.ImageType(), APart.Stream()};
  uint8_t* out = entry.Pixels.data();
  for (int32_t y = 0; y < ARect.Height(); ++y, out += rowBytes)
    std::memcpy(out, RectRow(ASource, ARect, y), rowBytes);

  std::lock_guard<std::mutex> lock(FLock);
  // Two workers may have encoded the same pixels at once.
  if (Locate(AKey, ASource, ARect) != FEntries.end()) return;
  FBytes += entry.Bytes();
  FEntries.push_front(std::move(entry));
  FByHash.emplace(AKey.Hash, FEntries.begin());
  while (FBytes > FBound) Forget(std::prev(FEntries.end()));
}

void TPartMemo::Forget(TEntries::iterator AEntry) {
  auto [first, last] = FByHash.equal_range(AEntry->Key.Hash);
  for (auto it = first; it != last; ++it) {
    if (it->second == AEntry) {
      FByHash.erase(it);
      break;
    }
  }
  FBytes -= AEntry->Bytes();
  FEntries.erase(AEntry);
}

void TPartMemo::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FByHash.clear();
  FEntries.clear();
  FBytes = 0;
}

uint64_t TPartMemo::Hits() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHits;
}

uint64_t TPartMemo::Misses() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMisses;
}

size_t TPartMemo::Bytes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FBytes;
}

}  // namespace qv
