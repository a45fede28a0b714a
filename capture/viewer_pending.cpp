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

}  // namespace qv
