#pragma once
// What one viewer has not been sent yet: per window, the area changed since its last
// answered document, and whether the window list changed. Bounded by the desktop's area,
// never a copy of its pixels: the parts are cut from the shared reference images when the
// viewer is answered.

#include <map>

#include "capture/mirror_list.h"
#include "platform/desktop.h"
#include "platform/region.h"

namespace qv {

struct TViewerPending {
  // Everything: a viewer the server does not know yet, or one that asked for a reset.
  bool Whole = true;
  // Windows moved, appeared, went or restacked, or the pointer's shape changed.
  bool Layout = false;
  std::map<TWindowId, TRegion> Areas;  // window coordinates

  TViewerPending() = default;
  explicit TViewerPending(bool AWhole) : Whole(AWhole) {}

  bool Empty() const { return !Whole && !Layout && Areas.empty(); }
  void Clear();
  // Adds what a pass found: the parts its mirrors hold now, the areas its reconciliation
  // uncovered (which a viewer may never have been sent), and the layout's change.
  void Record(const TMirrorList::TMirrors& AMirrors, bool ALayoutChanged);
  // What is to be sent of AMirror: its pending area inside what is visible of it (all of
  // that when Whole), in window coordinates.
  TRegion AreaOf(const TWindowMirror& AMirror) const;
};

}  // namespace qv
