#pragma once
// What a mirror needs from the engine during one capture pass, handed to it per pass.

#include "capture/part_settings.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/rect.h"

namespace qv {

class TEncodePool;
class TPartMemo;

struct TPassContext {
  IDesktop& Desktop;
  const IClock& Clock;
  TRect Screen;  // the desktop rectangle of the pass's enumeration
  TPartSettings Settings;
  TEncodePool& Pool;  // where the parts are encoded
  TPartMemo& Memo;    // parts encoded before, handed out again
  bool FindMoves;     // look for scrolls (only a viewer stream draws them)
  // Encode the parts of the changes (DiffStreamList): only a long-poll reads them. Without,
  // a capture still takes the changes into the reference and names their rectangles.
  bool MakeParts = true;
};

}  // namespace qv
