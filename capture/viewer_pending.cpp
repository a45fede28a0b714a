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
    if (m->DiffStreamList().empty()) continue;
    TRegion& area = Areas[m->Handle()];
    for (const auto& part : m->DiffStreamList()) area.Union(part->Rect());
  }
}

}  // namespace qv
