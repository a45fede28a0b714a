#pragma once
// Keys and wheel clicks into the real desktop through XTest.
//
// A keysym is looked up in the X keymap as it is at the time of each press (the person at
// the desktop may switch layouts meanwhile). A character is pressed on the key and shift
// level that give it, with Shift and AltGr (ISO_Level3_Shift) pressed or released for that
// one press and put back right after. A keysym that no key of the layout gives is bound to
// a spare keycode (one without symbols or modifiers) while it is pressed; the binding is
// removed AUnbindDelay after its last release, by a thread of this sink: X clients look
// the keysym of an event up in the keymap only when they read the event, so removing it at
// once would let them read the key as nothing. At destruction every held key is released
// and every binding removed, so the keymap is left as it was found.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/key_sink.h"
#include "platform/x11/x11_display.h"

struct _XkbDesc;

namespace qv {

class TX11KeySink : public IKeySink {
 public:
  // Raises EPlatformError when the display cannot be opened or lacks XTest or XKB.
  explicit TX11KeySink(const char* ADisplayName = nullptr,
                       std::chrono::milliseconds AUnbindDelay = std::chrono::milliseconds(2000));
  ~TX11KeySink() override;
  TX11KeySink(const TX11KeySink&) = delete;
  TX11KeySink& operator=(const TX11KeySink&) = delete;

  void PressKey(const std::string& AKeyId, uint32_t AKeysym, bool ACharacter) override;
  void ReleaseKey(const std::string& AKeyId) override;
  void WheelClicks(uint32_t AButton, uint32_t AClicks) override;

  // How many spare keycodes carry a temporary keysym now.
  size_t BoundKeycodes();

 private:
  struct TBinding {
    uint32_t Keysym = 0;
    int Held = 0;
    std::chrono::steady_clock::time_point LastUse;
  };

  // Binds AKeysym to a spare keycode (FLock held) and returns the keycode.
  unsigned Bind(_XkbDesc* AKeyboard, uint32_t AKeysym);
  // Lets go of a held key (FLock held; the caller syncs).
  void ReleaseHeld(std::map<std::string, unsigned>::iterator AHeld);
  void UnbindLoop();

  TX11Display FDisplay;
  // The unbinding thread's own connection: an Xlib connection serves one thread at a time.
  TX11Display FUnbindDisplay;
  std::chrono::milliseconds FUnbindDelay;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::chrono::steady_clock::time_point FLastKeymapChange;
  std::map<unsigned, TBinding> FBindings;  // spare keycode -> its temporary keysym
  std::map<std::string, unsigned> FHeld;   // key id -> the keycode pressed for it
  std::thread FUnbinder;
};

}  // namespace qv
