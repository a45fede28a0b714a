#pragma once
// Where the screen was drawn into, for desktops that can tell (an optional companion of
// IDesktop). With it a capture pass passes over the windows nothing was drawn into.

#include "platform/region.h"

namespace qv {

struct TDamage {
  bool Everything = false;  // the source lost track: treat the whole screen as drawn into
  TRegion Region;           // screen coordinates
};

class IDamageSource {
 public:
  virtual ~IDamageSource() = default;
  // What was drawn since the previous call, including everything the display server had
  // done before this call began.
  virtual TDamage TakeDamage() = 0;
  // A descriptor that turns readable when drawing is reported; -1 when there is none.
  // Check DamagePending before waiting on it: reports already read wait there.
  virtual int WakeDescriptor() const = 0;
  virtual bool DamagePending() = 0;
};

}  // namespace qv
