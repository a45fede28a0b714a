#include "web/stream_update.h"

#include "capture/mirror_manager.h"
#include "web/stream_protocol.h"

namespace qv {

std::string BuildStreamUpdate(TMirrorManager& AManager, TViewerPending& APending, uint32_t ASerial,
                              TStreamReuseModel& AReuse) {
  TUpdateWriter update(ASerial, APending.Whole);
  if (APending.Whole || APending.Layout) {
    // The frame document without parts: the windows, their places and the pointer's serial,
    // numbered as every answered document is.
    TViewerPending listOnly;
    listOnly.Whole = false;
    update.WindowList(AManager.getJsonFor(listOnly, ""));
  } else {
    AManager.RemoveInactiveMirrors();
  }
  for (const auto& m : AManager.WinList()) {
    if (!AManager.HasProcessId(m->ProcessId())) continue;
    // Scrolls first: the pixels of the area are those after them.
    update.Copies(m->Handle(), APending.CopiesOf(m->Handle()));
    const TRegion area = APending.AreaOf(*m, true);
    if (!area.IsEmpty()) update.Window(m->Handle(), m->Image(), area, &AReuse);
  }
  APending.Clear();
  return update.Take();
}

}  // namespace qv
