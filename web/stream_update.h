#pragma once
// One viewer's next stream update: the window list when it changed (or the whole picture is
// due), then per window the operations over the viewer's pending area, cut from the
// reference images of the latest pass.

#include <cstdint>
#include <string>

#include "capture/viewer_pending.h"

namespace qv {

class TMirrorManager;
class TStreamReuseModel;

// The update numbered ASerial, naming what the page's cache holds as AReuse (the stream's
// model of it) tells; APending is empty afterwards.
std::string BuildStreamUpdate(TMirrorManager& AManager, TViewerPending& APending, uint32_t ASerial,
                              TStreamReuseModel& AReuse);

}  // namespace qv
