#include "web/stream_update.h"

#include <vector>

#include "capture/mirror_manager.h"
#include "web/stream_encode.h"
#include "web/stream_protocol.h"

namespace qv {

std::string BuildStreamUpdate(TMirrorManager& AManager, TViewerPending& APending,
                              TStreamHeal& AHeal, TStreamReuseModel& AReuse,
                              TStreamDeflate& AContext, TStreamHeal::TClock::time_point ANow) {
  TUpdateWriter update(APending.Whole);
  if (APending.Whole || APending.Layout) {
    // The frame document without parts: the windows, their places and the pointer's serial,
    // numbered as every answered document is.
    TViewerPending listOnly;
    listOnly.Whole = false;
    update.WindowList(AManager.getJsonFor(listOnly, ""));
  } else {
    AManager.RemoveInactiveMirrorsOnce();
  }
  // The shared JPEG settings of the long-poll; with png=true no JPEG at all.
  TStreamEncoding encoding;
  encoding.Photos = AManager.UseJpeg();
  encoding.Jpeg = AManager.Options().PartSettings();
  const TViewerPending everything(true);
  std::vector<uint32_t> shown;
  for (const auto& m : AManager.WinList()) {
    if (!AManager.HasProcessId(m->ProcessId())) continue;
    const uint32_t handle = static_cast<uint32_t>(m->Handle());
    shown.push_back(handle);
    // Scrolls first: the pixels of the area are those after them. What the page showed as
    // JPEG moves with them and is healed where it lands.
    const std::vector<TScrollMove>& copies = APending.CopiesOf(m->Handle());
    update.Copies(handle, copies);
    AHeal.Moved(handle, copies);
    const TRegion area = APending.AreaOf(*m, true);
    AHeal.Changed(handle, area);
    TRegion heal = AHeal.TakeDue(handle, ANow);
    if (area.IsEmpty() && heal.IsEmpty()) continue;
    heal.Intersect(everything.AreaOf(*m));
    TWindowEncoder encoder(m->Image(), encoding, AManager.EncodePool(), AManager.PartMemo(),
                           &AReuse);
    encoder.Add(area, false);
    encoder.Add(heal, true);
    encoder.Write(update, handle);
    AHeal.SentLossy(handle, encoder.LossyArea(), ANow);
  }
  AHeal.Keep(shown);
  APending.Clear();
  return update.Empty() ? std::string() : update.Finish(AContext);
}

}  // namespace qv
