#include "capture/viewer_pending.h"

namespace qv {

void TViewerPending::Clear() {
  Whole = false;
  Layout = false;
  Areas.clear();
}

void TViewerPending::Record(const TMirrorList::TMirrors& AMirrors, bool ALayoutChanged) {
  Layout = Layout || ALayoutChanged;
  if (Whole) return;  // everything goes anyway
  for (const auto& m : AMirrors) {
    const bool uncovered = !m->NewlyVisible().IsEmpty();
    if (m->DiffStreamList().empty() && !uncovered) continue;
    TRegion& area = Areas[m->Handle()];
    for (const auto& part : m->DiffStreamList()) area.Union(part->Rect());
    // The reference holds what the pass read there (or what it held, unchanged).
    if (uncovered) area.Union(m->NewlyVisible());
  }
}

TRegion TViewerPending::AreaOf(const TWindowMirror& AMirror) const {
  const TRect whole{0, 0, AMirror.BoundsRect().Width(), AMirror.BoundsRect().Height()};
  TRegion visible = AMirror.Region() ? *AMirror.Region() : TRegion(whole);
  visible.Intersect(whole);
  if (Whole) return visible;
  auto it = Areas.find(AMirror.Handle());
  if (it == Areas.end()) return TRegion();
  TRegion area = it->second;
  area.Intersect(visible);
  return area;
}

}  // namespace qv
