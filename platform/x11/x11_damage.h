#pragma once
// Drawing reports of an X server through its DAMAGE extension: one damage object on the
// root window, reporting every rectangle drawn anywhere on the screen. The root's object
// sees drawing into every window, frames, shaped windows and windows nobody mirrors alike,
// so one object serves the whole desktop; a rectangle is mapped onto the windows it meets
// by the capture engine. The reports come over a connection of their own, read without
// waiting, so that a waiting /json can wake on its descriptor.

#include <memory>

#include "platform/damage_source.h"
#include "platform/x11/xcb_connection.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace qv {

class TX11DamageTracker : public IDamageSource {
 public:
  // None when QV_NO_DAMAGE=1, the server lacks the extension or cannot be reached: the
  // capture then runs full passes.
  static std::unique_ptr<TX11DamageTracker> Open(const char* ADisplayName);
  TX11DamageTracker(const TX11DamageTracker&) = delete;
  TX11DamageTracker& operator=(const TX11DamageTracker&) = delete;

  TDamage TakeDamage() override;
  int WakeDescriptor() const override;
  bool DamagePending() override;
  // Waits until every report of what the server did before this call has arrived: for
  // tests that compare a pass with a full pass over the very same screen.
  void Sync();

 private:
  TX11DamageTracker(TXcbConnection AConnection, uint8_t AFirstEvent, uint32_t ADamage);
  // Moves every report that has arrived into FRegion.
  void Drain();

  TXcbConnection FConnection;
  uint8_t FFirstEvent;
  uint32_t FDamage;
  TRegion FRegion;
  bool FLost = false;
  bool FReceived = false;  // reports since the server's copy was last emptied
};

}  // namespace qv
