#include "capture/viewer_pending.h"

namespace qv {

void TViewerPending::Clear() {
  Whole = false;
  Layout = false;
  Areas.clear();
  Copies.clear();
}

void TViewerPending::Record(const TMirrorList::TMirrors& AMirrors, bool ALayoutChanged,
                            bool ACopies) {
  Layout = Layout || ALayoutChanged;
  if (Whole) return;  // everything goes anyway
  // Sizes or places may have changed: a copy drawn after that would move other pixels.
  if (ALayoutChanged) FlattenCopies();
  for (const auto& m : AMirrors) {
    const bool uncovered = !m->NewlyVisible().IsEmpty();
    if (m->ChangedRects().empty() && !uncovered) continue;
    TRegion& area = Areas[m->Handle()];
    // The reference holds what the pass read there (or what it held, unchanged). The page
    // lacks it before the copies too: a copy moves it along.
    if (uncovered) area.Union(m->NewlyVisible());
    if (ACopies && !ALayoutChanged && !m->Moves().empty()) {
      for (const TScrollMove& move : m->Moves()) AddMove(m->Handle(), move);
      area.Union(m->MoveResidual());
      continue;
    }
    for (const TRect& r : m->ChangedRects()) area.Union(r);
  }
}

void TViewerPending::AddMove(TWindowId AWindow, const TScrollMove& AMove) {
  TRegion& area = Areas[AWindow];
  std::vector<TScrollMove>& copies = Copies[AWindow];
  if (copies.size() >= kMaxCopies) {
    area.Union(AMove.Destination());
    return;
  }
  // What the page lacks in the source lands in the destination; what it lacked in the
  // destination is overwritten by the source's pixels.
  TRegion moved(area);
  moved.Intersect(AMove.Source);
  moved.Translate(0, AMove.Dy);
  area.Subtract(AMove.Destination());
  area.Union(moved);
  copies.push_back(AMove);
}

void TViewerPending::FlattenCopies() {
  for (const auto& [window, copies] : Copies) {
    TRegion& area = Areas[window];
    for (const TScrollMove& copy : copies) area.Union(copy.Destination());
  }
  Copies.clear();
}

TRegion TViewerPending::AreaOf(const TWindowMirror& AMirror, bool ACopiesSent) const {
  const TRect whole{0, 0, AMirror.BoundsRect().Width(), AMirror.BoundsRect().Height()};
  TRegion visible = AMirror.Region() ? *AMirror.Region() : TRegion(whole);
  visible.Intersect(whole);
  if (Whole) return visible;
  TRegion area;
  if (auto it = Areas.find(AMirror.Handle()); it != Areas.end()) area = it->second;
  if (!ACopiesSent)
    for (const TScrollMove& copy : CopiesOf(AMirror.Handle())) area.Union(copy.Destination());
  area.Intersect(visible);
  return area;
}

const std::vector<TScrollMove>& TViewerPending::CopiesOf(TWindowId AWindow) const {
  static const std::vector<TScrollMove> none;
  if (Whole) return none;
  auto it = Copies.find(AWindow);
  return it != Copies.end() ? it->second : none;
}

}  // namespace qv
