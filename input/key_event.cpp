#include "input/key_event.h"

#include <optional>
#include <utility>

namespace qv {

namespace {

struct TNamedKey {
  std::string_view Name;
  uint32_t Keysym;
  // The right-hand key's keysym, taken when the code ends in "Right"; 0: same as Keysym.
  uint32_t RightKeysym;
};

// Browser key names (including the older names some browsers still send) and their X
// keysyms, numbered as the X protocol fixes them.
constexpr TNamedKey kNamedKeys[] = {
    {"Enter", 0xff0d, 0},
    {"Tab", 0xff09, 0},
    {"Backspace", 0xff08, 0},
    {"Escape", 0xff1b, 0},
    {"Esc", 0xff1b, 0},
    {"Spacebar", 0x0020, 0},
    {"ArrowUp", 0xff52, 0},
    {"ArrowDown", 0xff54, 0},
    {"ArrowLeft", 0xff51, 0},
    {"ArrowRight", 0xff53, 0},
    {"Up", 0xff52, 0},
    {"Down", 0xff54, 0},
    {"Left", 0xff51, 0},
    {"Right", 0xff53, 0},
    {"Home", 0xff50, 0},
    {"End", 0xff57, 0},
    {"PageUp", 0xff55, 0},
    {"PageDown", 0xff56, 0},
    {"Insert", 0xff63, 0},
    {"Delete", 0xffff, 0},
    {"Del", 0xffff, 0},
    {"Shift", 0xffe1, 0xffe2},
    {"Control", 0xffe3, 0xffe4},
    {"Alt", 0xffe9, 0xffea},
    {"Meta", 0xffeb, 0xffec},
    {"OS", 0xffeb, 0xffec},
    {"Super", 0xffeb, 0xffec},
    {"Hyper", 0xffed, 0xffee},
    {"AltGraph", 0xfe03, 0},
    {"CapsLock", 0xffe5, 0},
    {"NumLock", 0xff7f, 0},
    {"ScrollLock", 0xff14, 0},
    {"Scroll", 0xff14, 0},
    {"Pause", 0xff13, 0},
    {"PrintScreen", 0xff61, 0},
    {"ContextMenu", 0xff67, 0},
    {"Apps", 0xff67, 0},
    {"Clear", 0xff0b, 0},
    {"Help", 0xff6a, 0},
    {"Select", 0xff60, 0},
    {"Execute", 0xff62, 0},
    {"Undo", 0xff65, 0},
    {"Redo", 0xff66, 0},
    {"Again", 0xff66, 0},
    {"Find", 0xff68, 0},
    {"Cancel", 0xff69, 0},
    {"Compose", 0xff20, 0},
    {"ModeChange", 0xff7e, 0},
    {"AudioVolumeDown", 0x1008ff11, 0},
    {"AudioVolumeMute", 0x1008ff12, 0},
    {"AudioVolumeUp", 0x1008ff13, 0},
    {"MediaPlayPause", 0x1008ff14, 0},
    {"MediaStop", 0x1008ff15, 0},
    {"MediaTrackPrevious", 0x1008ff16, 0},
    {"MediaTrackNext", 0x1008ff17, 0},
    {"BrowserBack", 0x1008ff26, 0},
    {"BrowserForward", 0x1008ff27, 0},
};

constexpr uint32_t kKeypadEnter = 0xff8d;
constexpr uint32_t kF1 = 0xffbe;

bool EndsWith(std::string_view AText, std::string_view AEnd) {
  return AText.size() >= AEnd.size() && AText.substr(AText.size() - AEnd.size()) == AEnd;
}

// The code points of UTF-8 text; none when it is not well-formed.
std::optional<std::u32string> DecodeUtf8(std::string_view AText) {
  std::u32string out;
  for (size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1;
      cp = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2;
      cp = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<size_t>(extra) >= AText.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(AText[i + k]);
      if ((next & 0xc0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return std::nullopt;
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

bool IsPrintable(char32_t ACodePoint) {
  return ACodePoint >= 0x20 && ACodePoint != 0x7f && !(ACodePoint >= 0x80 && ACodePoint < 0xa0);
}

TKeyDecision Refuse(std::string AReason) {
  TKeyDecision d;
  d.Refusal = std::move(AReason);
  return d;
}

}  // namespace

uint32_t CharacterKeysym(char32_t ACodePoint) {
  // Latin-1 keysyms are the characters' own codes; every other character has a keysym
  // made of its code point.
  if ((ACodePoint >= 0x20 && ACodePoint <= 0x7e) || (ACodePoint >= 0xa0 && ACodePoint <= 0xff))
    return ACodePoint;
  return 0x01000000 + static_cast<uint32_t>(ACodePoint);
}

uint32_t NamedKeysym(std::string_view AKey, std::string_view ACode) {
  if (AKey == "Enter" && ACode == "NumpadEnter") return kKeypadEnter;
  if (AKey.size() >= 2 && AKey.size() <= 3 && AKey[0] == 'F') {
    int n = 0;
    for (char c : AKey.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (AKey[1] == '0' || n < 1 || n > 24) return 0;
    return kF1 + static_cast<uint32_t>(n - 1);
  }
  for (const TNamedKey& k : kNamedKeys) {
    if (k.Name != AKey) continue;
    return k.RightKeysym != 0 && EndsWith(ACode, "Right") ? k.RightKeysym : k.Keysym;
  }
  return 0;
}

TKeyDecision DecideKey(std::string_view AKey, std::string_view ACode, std::string_view AAction) {
  if (AAction != "down" && AAction != "up") return Refuse("action must be down or up");
  if (AKey.empty()) return Refuse("no key given");
  TKeyDecision d;
  d.Press = AAction == "down";
  d.KeyId = ACode.empty() ? "key:" + std::string(AKey) : std::string(ACode);
  std::optional<std::u32string> chars = DecodeUtf8(AKey);
  if (!chars) return Refuse("the key is not UTF-8 text");
  if (chars->size() == 1) {
    if (!IsPrintable((*chars)[0])) return Refuse("not a printable character");
    d.Character = true;
    d.Keysym = CharacterKeysym((*chars)[0]);
    return d;
  }
  d.Keysym = NamedKeysym(AKey, ACode);
  if (d.Keysym == 0) return Refuse("unknown key name");
  return d;
}

void KeyEvent(IKeySink& ASink, const TKeyDecision& ADecision) {
  if (ADecision.Press)
    ASink.PressKey(ADecision.KeyId, ADecision.Keysym, ADecision.Character);
  else
    ASink.ReleaseKey(ADecision.KeyId);
}

}  // namespace qv
