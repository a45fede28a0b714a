#pragma once
// The image parts encoded lately, kept by their pixels and encoder settings. Scrolling text
// moves the same lines of pixels up a window pass after pass, and every viewer of a desktop
// asks for the same parts: the file made once is handed out again whenever exactly the same
// pixels are to be encoded with the same settings. The encoders are deterministic, so a
// part taken from here is byte for byte the one encoding would have made.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/image_part.h"
#include "capture/part_memo_key.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

class TPartMemo {
 public:
  // Keeps parts up to ABytes of pixels and files together; a part whose pixels alone take
  // more than an eighth of that is not kept.
  explicit TPartMemo(size_t ABytes);
  TPartMemo(const TPartMemo&) = delete;
  TPartMemo& operator=(const TPartMemo&) = delete;

  // Plenty for the lines of a few scrolling terminals and a reset of a full-HD desktop: the
  // bound of a capture engine's memo, shared by all its viewers.
  static constexpr size_t kEngineBytes = size_t{32} << 20;

  // A copy of the part kept for exactly these pixels (ARect of ASource) and settings.
  std::unique_ptr<TImagePart> Find(const TPartMemoKey& AKey, const TBitmap& ASource,
                                   const TRect& ARect);
  // Keeps APart, encoded from ARect of ASource with the settings of AKey; the least recently
  // used parts go when the bound is passed.
  void Remember(const TPartMemoKey& AKey, const TBitmap& ASource, const TRect& ARect,
                const TImagePart& APart);

  // Forgets every part (the counts stay).
  void Clear();

  uint64_t Hits() const;
  uint64_t Misses() const;
  size_t Bytes() const;

 private:
  struct TEntry {
    TPartMemoKey Key;
    std::vector<uint8_t> Pixels;  // the rows of the rectangle, one after the other
    std::string ImageType;
    std::string Stream;
    size_t Bytes() const { return Pixels.size() + Stream.size() + sizeof(TEntry); }
  };
  using TEntries = std::list<TEntry>;

  static bool SamePixels(const TEntry& AEntry, const TBitmap& ASource, const TRect& ARect);
  TEntries::iterator Locate(const TPartMemoKey& AKey, const TBitmap& ASource, const TRect& ARect);
  void Forget(TEntries::iterator AEntry);

  const size_t FBound;
  mutable std::mutex FLock;
  TEntries FEntries;  // most recently used first
  std::unordered_multimap<uint64_t, TEntries::iterator> FByHash;
  size_t FBytes = 0;
  uint64_t FHits = 0;
  uint64_t FMisses = 0;
};

}  // namespace qv
