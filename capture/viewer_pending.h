#pragma once
// What one viewer has not been sent yet: per window, the area changed since its last
// answered document, and whether the window list changed. Bounded by the desktop's area,
// never a copy of its pixels: the parts are cut from the shared reference images when the
// viewer is answered.
//
// A stream viewer's pending set also holds, per window, copies (scrolls) its page draws in
// order before the area's pixels: at most kMaxCopies, so the memory stays bounded. The area
// then means what differs from the reference once the copies are drawn.

#include <map>
#include <vector>

#include "capture/mirror_list.h"
#include "capture/scroll_detect.h"
#include "platform/desktop.h"
#include "platform/region.h"

namespace qv {

struct TViewerPending {
  static constexpr size_t kMaxCopies = 8;

  // Everything: a viewer the server does not know yet, or one that asked for a reset.
  bool Whole = true;
  // Windows moved, appeared, went or restacked, or the pointer's shape changed.
  bool Layout = false;
  std::map<TWindowId, TRegion> Areas;  // window coordinates
  std::map<TWindowId, std::vector<TScrollMove>> Copies;

  TViewerPending() = default;
  explicit TViewerPending(bool AWhole) : Whole(AWhole) {}

  bool Empty() const { return !Whole && !Layout && Areas.empty() && Copies.empty(); }
  void Clear();
  // Adds what a pass found: the rectangles its mirrors took in, the areas its reconciliation
  // uncovered (which a viewer may never have been sent), and the layout's change. With
  // ACopies (a viewer whose page draws copies) the pass's moves become copies, and only
  // what they do not explain joins the area.
  void Record(const TMirrorList::TMirrors& AMirrors, bool ALayoutChanged, bool ACopies = false);
  // The reference of window AWindow scrolled as AMove says: AMove joins the copies and the
  // area moves along with it (what the page lacked in the source, it lacks in the
  // destination), or, beyond kMaxCopies, the destination joins the area. What else the pass
  // changed is the caller's to add.
  void AddMove(TWindowId AWindow, const TScrollMove& AMove);
  // Forgets the copies, their destinations joining the areas: for a page that draws none.
  void FlattenCopies();
  // What is to be sent of AMirror as pixels: its pending area inside what is visible of it
  // (all of that when Whole), in window coordinates. With ACopiesSent the copies go first
  // and their destinations need no pixels; otherwise the destinations are part of it.
  TRegion AreaOf(const TWindowMirror& AMirror, bool ACopiesSent = false) const;
  // The copies of AWindow to draw before AreaOf's pixels (none when Whole).
  const std::vector<TScrollMove>& CopiesOf(TWindowId AWindow) const;
};

}  // namespace qv
