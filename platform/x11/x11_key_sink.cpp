#include "platform/x11/x11_key_sink.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/x11/x11_display_error.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_io_error.h"

namespace qv {

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kKeymapChangeSpacing(50);

struct TKeyboardFree {
  void operator()(XkbDescPtr AKeyboard) const { XkbFreeKeyboard(AKeyboard, 0, True); }
};
using TKeyboard = std::unique_ptr<XkbDescRec, TKeyboardFree>;

TKeyboard ReadKeyboard(Display* ADisplay) {
  XkbDescPtr xkb =
      XkbGetMap(ADisplay, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  if (!xkb) throw EPlatformError("Cannot read the keyboard map");
  return TKeyboard(xkb);
}

// The shift level that the modifiers AMods select in AType.
int LevelOf(const XkbKeyTypeRec& AType, unsigned AMods) {
  const unsigned relevant = AMods & AType.mods.mask;
  for (int i = 0; i < AType.map_count; ++i) {
    const XkbKTMapEntryRec& e = AType.map[i];
    if (e.active && e.mods.mask == relevant) return e.level;
  }
  return 0;
}

// Where a keysym lies: the keycode, and the Shift/AltGr modifiers to hold for it.
struct TPlacement {
  unsigned Keycode = 0;
  unsigned Mods = 0;
};

// Finds AKeysym on the keyboard in the current group. For a character, only a level that
// some setting of AAdjustable (Shift and AltGr) reaches from the current modifiers counts,
// the current setting first; for any other keysym the modifiers stay as they are.
// AOnlyKeycode (non-zero) restricts the search to that key.
std::optional<TPlacement> Place(XkbDescPtr AXkb, const XkbStateRec& AState, KeySym AKeysym,
                                bool ACharacter, unsigned AAdjustable, unsigned AOnlyKeycode = 0) {
  const unsigned current = AState.mods & AAdjustable;
  std::vector<unsigned> settings{current};
  for (unsigned s : {0u, static_cast<unsigned>(ShiftMask), AAdjustable & ~ShiftMask, AAdjustable})
    if ((s & AAdjustable) == s && s != current) settings.push_back(s);
  const unsigned first = AOnlyKeycode ? AOnlyKeycode : AXkb->min_key_code;
  const unsigned last = AOnlyKeycode ? AOnlyKeycode : AXkb->max_key_code;
  for (unsigned kc = first; kc <= last; ++kc) {
    const int groups = XkbKeyNumGroups(AXkb, kc);
    if (groups == 0) continue;
    const int group = AState.group < groups ? AState.group : 0;
    const XkbKeyTypeRec& type = *XkbKeyKeyType(AXkb, kc, group);
    const int width = XkbKeyGroupWidth(AXkb, kc, group);
    for (int level = 0; level < width; ++level) {
      if (XkbKeySymEntry(AXkb, kc, level, group) != AKeysym) continue;
      if (!ACharacter) return TPlacement{kc, current};
      for (unsigned s : settings) {
        if (LevelOf(type, (AState.mods & ~AAdjustable) | s) == level) return TPlacement{kc, s};
      }
    }
  }
  return std::nullopt;
}

// The real modifier a modifier key sets, with its keycode; 0 when the layout lacks it.
struct TModifierKey {
  unsigned Keycode = 0;
  unsigned Mask = 0;
};

TModifierKey FindModifierKey(XkbDescPtr AXkb, const XkbStateRec& AState, KeySym AKeysym) {
  std::optional<TPlacement> p = Place(AXkb, AState, AKeysym, false, 0);
  if (!p || AXkb->map->modmap[p->Keycode] == 0) return {};
  return {p->Keycode, AXkb->map->modmap[p->Keycode]};
}

}  // namespace

TX11KeySink::TX11KeySink(const char* ADisplayName, std::chrono::milliseconds AUnbindDelay)
    : FDisplay(OpenX11Display(ADisplayName)),
      FUnbindDisplay(OpenX11Display(ADisplayName)),
      FUnbindDelay(AUnbindDelay) {
  int event, error, major = XkbMajorVersion, minor = XkbMinorVersion, opcode;
  const char* missing = nullptr;
  if (!XTestQueryExtension(FDisplay.get(), &event, &error, &major, &minor))
    missing = "The X server has no XTest extension";
  else if (major = XkbMajorVersion, minor = XkbMinorVersion;
           !XkbQueryExtension(FDisplay.get(), &opcode, &event, &error, &major, &minor))
    missing = "The X server has no XKB extension";
  if (missing) throw EPlatformError(missing);
  FUnbinder = std::thread([this] { UnbindLoop(); });
}

TX11KeySink::~TX11KeySink() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  FUnbinder.join();
  // A server that has gone away has no keys to release and no keymap to restore.
  if (DisplayConnectionLost(FDisplay.get()) || DisplayConnectionLost(FUnbindDisplay.get())) return;
  {
    TX11ErrorTrap trap(FDisplay.get());
    bool heldBound = false;
    for (const auto& [id, keycode] : FHeld) {
      XTestFakeKeyEvent(FDisplay.get(), keycode, False, CurrentTime);
      heldBound = heldBound || FBindings.count(keycode) != 0;
    }
    XSync(FDisplay.get(), False);
    // A moment for the clients to read those releases while their keysyms are still bound.
    if (heldBound) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& [keycode, binding] : FBindings) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(FDisplay.get(), static_cast<int>(keycode), 1, &none, 1);
    }
    XSync(FDisplay.get(), False);
  }
}

unsigned TX11KeySink::Bind(_XkbDesc* AKeyboard, uint32_t AKeysym) {
  // From the top: layouts leave their unused keycodes there.
  unsigned chosen = 0;
  for (unsigned kc = AKeyboard->max_key_code; kc >= AKeyboard->min_key_code && kc > 0; --kc) {
    if (FBindings.count(kc) == 0 && XkbKeyNumSyms(AKeyboard, kc) == 0 &&
        AKeyboard->map->modmap[kc] == 0) {
      chosen = kc;
      break;
    }
  }
  if (chosen == 0) {
    // All spare keycodes in use: take the binding released longest ago.
    std::optional<TClock::time_point> oldest;
    for (const auto& [kc, binding] : FBindings) {
      if (binding.Held == 0 && (!oldest || binding.LastUse < *oldest)) {
        oldest = binding.LastUse;
        chosen = kc;
      }
    }
    if (chosen == 0) throw EPlatformError("No spare keycode is left for a key of another layout");
  }
  // The same keysym on both levels, so that a held Shift cannot turn it into something else.
  KeySym syms[2] = {AKeysym, AKeysym};
  // Xlib forgets a keymap change that reaches a client while it is still fetching the one
  // before, and then reads the key as nothing: keep the changes apart.
  std::this_thread::sleep_until(FLastKeymapChange + kKeymapChangeSpacing);
  XChangeKeyboardMapping(FDisplay.get(), static_cast<int>(chosen), 2, syms, 1);
  XSync(FDisplay.get(), False);
  FLastKeymapChange = TClock::now();
  FBindings[chosen] = {AKeysym, 0, TClock::now()};
  return chosen;
}

void TX11KeySink::PressKey(const std::string& AKeyId, uint32_t AKeysym, bool ACharacter) {
  std::lock_guard lock(FLock);
  TX11ErrorTrap trap(FDisplay.get());
  TKeyboard xkb = ReadKeyboard(FDisplay.get());
  XkbStateRec state{};
  XkbGetState(FDisplay.get(), XkbUseCoreKbd, &state);
  const TModifierKey shift = FindModifierKey(xkb.get(), state, XK_Shift_L);
  const TModifierKey level3 = FindModifierKey(xkb.get(), state, XK_ISO_Level3_Shift);
  const unsigned adjustable = (shift.Mask & ShiftMask) | level3.Mask;

  // A key pressed again before its release (the browser's auto-repeat) is still down on the
  // X side, where the server repeats it by itself; unless that key no longer gives the keysym.
  if (const auto held = FHeld.find(AKeyId); held != FHeld.end()) {
    if (Place(xkb.get(), state, AKeysym, ACharacter, adjustable, held->second)) return;
    ReleaseHeld(held);
  }
  std::optional<TPlacement> place = Place(xkb.get(), state, AKeysym, ACharacter, adjustable);
  if (!place) {
    place = TPlacement{Bind(xkb.get(), AKeysym), state.mods & adjustable};
    xkb = ReadKeyboard(FDisplay.get());
  }

  // Shift and AltGr as the character needs them, for this press only.
  char keys[32];
  XQueryKeymap(FDisplay.get(), keys);
  std::vector<unsigned> pressed, released;
  for (const TModifierKey& m : {shift, level3}) {
    const unsigned mask = m.Mask & adjustable;
    if (mask == 0) continue;
    const bool want = (place->Mods & mask) != 0, have = (state.mods & mask) != 0;
    if (want && !have) {
      XTestFakeKeyEvent(FDisplay.get(), m.Keycode, True, CurrentTime);
      pressed.push_back(m.Keycode);
    } else if (!want && have) {
      for (unsigned kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        if ((xkb->map->modmap[kc] & mask) && (keys[kc / 8] & (1 << (kc % 8)))) {
          XTestFakeKeyEvent(FDisplay.get(), kc, False, CurrentTime);
          released.push_back(kc);
        }
      }
    }
  }
  XTestFakeKeyEvent(FDisplay.get(), place->Keycode, True, CurrentTime);
  for (auto kc = pressed.rbegin(); kc != pressed.rend(); ++kc)
    XTestFakeKeyEvent(FDisplay.get(), *kc, False, CurrentTime);
  for (auto kc = released.rbegin(); kc != released.rend(); ++kc)
    XTestFakeKeyEvent(FDisplay.get(), *kc, True, CurrentTime);
  XSync(FDisplay.get(), False);

  if (auto b = FBindings.find(place->Keycode); b != FBindings.end()) ++b->second.Held;
  FHeld[AKeyId] = place->Keycode;
}

void TX11KeySink::ReleaseKey(const std::string& AKeyId) {
  std::lock_guard lock(FLock);
  const auto held = FHeld.find(AKeyId);
  if (held == FHeld.end()) return;
  TX11ErrorTrap trap(FDisplay.get());
  ReleaseHeld(held);
  XSync(FDisplay.get(), False);
}

void TX11KeySink::ReleaseHeld(std::map<std::string, unsigned>::iterator AHeld) {
  const unsigned keycode = AHeld->second;
  FHeld.erase(AHeld);
  XTestFakeKeyEvent(FDisplay.get(), keycode, False, CurrentTime);
  if (auto b = FBindings.find(keycode); b != FBindings.end()) {
    --b->second.Held;
    b->second.LastUse = TClock::now();
    FWake.notify_all();
  }
}

void TX11KeySink::WheelClicks(uint32_t AButton, uint32_t AClicks) {
  TX11ErrorTrap trap(FDisplay.get());
  for (uint32_t i = 0; i < AClicks; ++i) {
    XTestFakeButtonEvent(FDisplay.get(), AButton, True, CurrentTime);
    XTestFakeButtonEvent(FDisplay.get(), AButton, False, CurrentTime);
  }
  XSync(FDisplay.get(), False);
}

size_t TX11KeySink::BoundKeycodes() {
  std::lock_guard lock(FLock);
  return FBindings.size();
}

void TX11KeySink::UnbindLoop() {
  std::unique_lock lock(FLock);
  while (!FStopping) {
    const TClock::time_point now = TClock::now();
    std::optional<TClock::time_point> next;
    bool changed = false;
    for (auto b = FBindings.begin(); b != FBindings.end();) {
      if (b->second.Held == 0) {
        const TClock::time_point due = b->second.LastUse + FUnbindDelay;
        if (due <= now) {
          KeySym none = NoSymbol;
          XChangeKeyboardMapping(FUnbindDisplay.get(), static_cast<int>(b->first), 1, &none, 1);
          changed = true;
          b = FBindings.erase(b);
          continue;
        }
        if (!next || due < *next) next = due;
      }
      ++b;
    }
    if (changed) {
      XSync(FUnbindDisplay.get(), False);
      FLastKeymapChange = TClock::now();
    }
    if (next)
      FWake.wait_until(lock, *next);
    else
      FWake.wait(lock);
  }
}

}  // namespace qv
