#pragma once
// What one stream has sent as JPEG and not yet made exact: per window the areas, each with
// the time it went out. An area that rests (is not changed again) for the rest period is
// due: the next update sends it again as a PNG, so the page converges to the exact pixels.
// Bounded: the windows are those of the latest update (Keep), each with at most kMaxAreas
// areas of at most kMaxRects rectangles; what would pass a bound is merged into a coarser
// area, which at worst heals a little more than needed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "capture/scroll_detect.h"
#include "platform/region.h"

namespace qv {

class TStreamHeal {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr size_t kMaxAreas = 8;
  static constexpr int kMaxRects = 64;

  explicit TStreamHeal(TClock::duration ARest) : FRest(ARest) {}

  // AArea of window AHandle is about to be sent anew: nothing of it is lossy any more.
  void Changed(uint32_t AHandle, const TRegion& AArea);
  // The page has moved pixels of window AHandle by ACopies (in order): what was lossy in a
  // copy's source is lossy where it lands too (the source keeps its mark: at worst a little
  // more is healed).
  void Moved(uint32_t AHandle, const std::vector<TScrollMove>& ACopies);
  // AArea of window AHandle has just been sent as JPEG.
  void SentLossy(uint32_t AHandle, const TRegion& AArea, TClock::time_point ANow);
  // Takes the window's areas that have rested since ANow - rest period: to be sent
  // losslessly now.
  TRegion TakeDue(uint32_t AHandle, TClock::time_point ANow);
  // Forgets the windows not in AHandles (closed): nothing of theirs is shown any more.
  void Keep(const std::vector<uint32_t>& AHandles);
  // When the next area is due; none when nothing is lossy.
  std::optional<TClock::time_point> NextDue() const;
  bool AnyDue(TClock::time_point ANow) const;
  bool Empty() const { return FWindows.empty(); }

 private:
  struct TArea {
    TRegion Region;
    TClock::time_point Sent;
  };
  TClock::duration FRest;
  std::map<uint32_t, std::vector<TArea>> FWindows;  // oldest area first
};

}  // namespace qv
