#include "web/stream_encode_heal.h"

#include <algorithm>

namespace qv {

namespace {

// A region of too many rectangles becomes its bounds.
void Coarsen(TRegion& ARegion) {
  if (ARegion.RectCount() > TStreamHeal::kMaxRects) ARegion = TRegion(ARegion.Extents());
}

}  // namespace

void TStreamHeal::Changed(uint32_t AHandle, const TRegion& AArea) {
  auto it = FWindows.find(AHandle);
  if (it == FWindows.end()) return;
  auto& areas = it->second;
  for (TArea& a : areas) a.Region.Subtract(AArea);
  std::erase_if(areas, [](const TArea& a) { return a.Region.IsEmpty(); });
  if (areas.empty()) FWindows.erase(it);
}

void TStreamHeal::Moved(uint32_t AHandle, const std::vector<TScrollMove>& ACopies) {
  if (ACopies.empty()) return;
  auto it = FWindows.find(AHandle);
  if (it == FWindows.end()) return;
  for (TArea& a : it->second) {
    for (const TScrollMove& copy : ACopies) {
      TRegion moved = a.Region;
      moved.Intersect(copy.Source);
      moved.Translate(0, copy.Dy);
      a.Region.Union(moved);
    }
    Coarsen(a.Region);
  }
}

void TStreamHeal::SentLossy(uint32_t AHandle, const TRegion& AArea, TClock::time_point ANow) {
  if (AArea.IsEmpty()) return;
  auto& areas = FWindows[AHandle];
  areas.push_back({AArea, ANow});
  Coarsen(areas.back().Region);
  if (areas.size() > kMaxAreas) {
    // The two oldest become one, due when the younger of them is.
    areas[1].Region.Union(areas[0].Region);
    Coarsen(areas[1].Region);
    areas.erase(areas.begin());
  }
}

TRegion TStreamHeal::TakeDue(uint32_t AHandle, TClock::time_point ANow) {
  TRegion due;
  auto it = FWindows.find(AHandle);
  if (it == FWindows.end()) return due;
  auto& areas = it->second;
  std::erase_if(areas, [&](const TArea& a) {
    if (a.Sent + FRest > ANow) return false;
    due.Union(a.Region);
    return true;
  });
  if (areas.empty()) FWindows.erase(it);
  return due;
}

void TStreamHeal::Keep(const std::vector<uint32_t>& AHandles) {
  std::erase_if(FWindows, [&](const auto& w) {
    return std::find(AHandles.begin(), AHandles.end(), w.first) == AHandles.end();
  });
}

std::optional<TStreamHeal::TClock::time_point> TStreamHeal::NextDue() const {
  std::optional<TClock::time_point> next;
  for (const auto& [handle, areas] : FWindows)
    for (const TArea& a : areas)
      if (!next || a.Sent + FRest < *next) next = a.Sent + FRest;
  return next;
}

bool TStreamHeal::AnyDue(TClock::time_point ANow) const {
  const auto next = NextDue();
  return next && *next <= ANow;
}

}  // namespace qv
