#pragma once
// One viewer's next stream update: the window list when it changed (or the whole picture is
// due), then per window the copies (scrolls) and the operations over the viewer's pending
// area, cut from the reference images of the latest pass, and over what the stream sent as
// JPEG that has rested since (sent again losslessly).

#include <cstdint>
#include <string>

#include "capture/viewer_pending.h"
#include "web/stream_encode_heal.h"

namespace qv {

class TMirrorManager;
class TStreamDeflate;
class TStreamReuseModel;

// The stream's next update, its records deflated in AContext; empty when it has nothing to
// draw (nothing is to be sent then). APending is empty afterwards, AHeal holds what it sent
// as JPEG and no longer what it healed, AReuse (the stream's model of the page's picture
// cache) what the page holds after it.
std::string BuildStreamUpdate(TMirrorManager& AManager, TViewerPending& APending,
                              TStreamHeal& AHeal, TStreamReuseModel& AReuse,
                              TStreamDeflate& AContext, TStreamHeal::TClock::time_point ANow);

}  // namespace qv
