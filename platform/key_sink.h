#pragma once
// Delivery of keyboard and wheel input into the desktop. Keys are named by X keysyms (a
// portable numbering: Latin-1 characters are their code, other characters 0x01000000 plus
// their code point), so that what the person's own layout produced arrives whatever layout
// the desktop has.

#include <cstdint>
#include <string>

namespace qv {

class IKeySink {
 public:
  virtual ~IKeySink() = default;
  // Presses the key that gives AKeysym and remembers it under AKeyId (the browser's key
  // position), so that the release of AKeyId lets go of that same key even when the browser
  // then reports another character for it. For a character (ACharacter) Shift and AltGr are
  // set as it needs for the press and put back right after; other keys are pressed under
  // the modifiers as they are, so that Shift+Tab or Ctrl+C keep theirs. A key the layout
  // lacks is bound to a spare keycode for as long as it is needed.
  virtual void PressKey(const std::string& AKeyId, uint32_t AKeysym, bool ACharacter) = 0;
  // Releases the key pressed under AKeyId; nothing when none is held under it.
  virtual void ReleaseKey(const std::string& AKeyId) = 0;
  // AClicks press-and-release pairs of pointer button AButton (4 up, 5 down, 6 left,
  // 7 right) where the pointer is.
  virtual void WheelClicks(uint32_t AButton, uint32_t AClicks) = 0;
};

}  // namespace qv
