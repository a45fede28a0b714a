#pragma once
// One browser key action (KeyboardEvent.key and .code, "down" or "up") as one key press or
// release: a single printable character is injected as itself, a named key as its keysym.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_sink.h"

namespace qv {

struct TKeyDecision {
  // Why nothing is injected (one line for the browser); empty when the action is valid.
  std::string Refusal;
  bool Press = false;
  bool Character = false;
  uint32_t Keysym = 0;
  // What a release is matched with: the code, else the key itself.
  std::string KeyId;
};

// AKey and ACode are UTF-8 text; AAction must be exactly "down" or "up".
TKeyDecision DecideKey(std::string_view AKey, std::string_view ACode, std::string_view AAction);

// The keysym of a named key (browser key name, refined by its code for left and right
// modifiers); 0 when the name is not known.
uint32_t NamedKeysym(std::string_view AKey, std::string_view ACode);

// The keysym of one Unicode character.
uint32_t CharacterKeysym(char32_t ACodePoint);

// Injects a valid decision.
void KeyEvent(IKeySink& ASink, const TKeyDecision& ADecision);

}  // namespace qv
