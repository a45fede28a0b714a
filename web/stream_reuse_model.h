#pragma once
// The server's model of one viewer stream's picture cache (web/STREAM.md, "Reuse"): which
// tile contents the page holds and under which id. The page keeps whatever a store
// operation names under the id the server gives it and never chooses an id itself, so
// the model is exact without any message back: the server picks the id (a free one, else
// its least recently used one) and a hit makes an entry the most recently used.
//
// Contents are told apart by their size and a 128-bit XXH3 hash of their pixels, seeded
// per stream: a hash that cannot be computed ahead cannot be aimed at by pictures made to
// collide, and 128 bits make an accidental collision out of reach.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rect.h"

struct XXH3_state_s;

namespace qv {

struct TReuseKey {
  uint64_t Low = 0, High = 0;  // the hash
  int32_t Width = 0, Height = 0;
  bool operator==(const TReuseKey&) const = default;
};

class TStreamReuseModel {
 public:
  using TId = uint16_t;
  // Ids 0 .. kEntries-1; an entry is at most kMaxSide x kMaxSide pixels, so the page holds
  // at most kEntries * kMaxSide^2 * 4 bytes (16 MiB of RGBA).
  static constexpr size_t kEntries = 1024;
  static constexpr int32_t kMaxSide = 64;
  // Smaller areas are not worth an entry: their image costs about what a reuse costs.
  static constexpr int32_t kMinPixels = 64;

  explicit TStreamReuseModel(uint64_t ASeed);
  TStreamReuseModel(const TStreamReuseModel&) = delete;
  TStreamReuseModel& operator=(const TStreamReuseModel&) = delete;

  // The content of ARect of AImage (pf32bit, ARect inside it).
  TReuseKey KeyOf(const TBitmap& AImage, const TRect& ARect) const;
  // Whether an area of this size may be stored.
  static bool Keeps(const TRect& ARect);
  // The id of the entry holding AKey, made the most recently used; nothing when none does.
  std::optional<TId> Find(const TReuseKey& AKey);
  // Whether an entry holds AKey; its recency stays as it is.
  bool Holds(const TReuseKey& AKey) const { return FIds.count(AKey) != 0; }
  // Enters AKey (of an area that Keeps) under a free id, else under the least recently
  // used entry's id, which is forgotten; the entry is the most recently used.
  TId Store(const TReuseKey& AKey);
  size_t Size() const { return FIds.size(); }

 private:
  struct THash {
    size_t operator()(const TReuseKey& AKey) const { return static_cast<size_t>(AKey.Low); }
  };
  struct TStateFree {
    void operator()(XXH3_state_s* AState) const;
  };
  static constexpr TId kNone = 0xffff;
  void Unlink(TId AId);
  void LinkNewest(TId AId);

  uint64_t FSeed;
  std::unique_ptr<XXH3_state_s, TStateFree> FState;  // KeyOf's, kept for its buffer
  std::unordered_map<TReuseKey, TId, THash> FIds;
  std::vector<TReuseKey> FKeys;  // by id; the first Size() ids are taken
  // Recency as a list through the ids: FOlder/FNewer of an id, FOldest and FNewest ends.
  std::vector<TId> FOlder, FNewer;
  TId FOldest = kNone, FNewest = kNone;
};

// A seed for a new stream's model, from the system's random source.
uint64_t NewReuseSeed();

}  // namespace qv
