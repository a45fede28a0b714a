// Which keysym a browser key action becomes, and which actions are refused.

#include "input/key_event.h"

#include <gtest/gtest.h>

#include "platform/scripted/recording_key_sink.h"

namespace qv {
namespace {

struct TKeyCase {
  const char* Key;
  const char* Code;
  uint32_t Keysym;
  bool Character;
};

TEST(DecideKeyTest, KeysAndTheirKeysyms) {
  const TKeyCase cases[] = {
      {"a", "KeyA", 0x61, true},
      {"A", "KeyA", 0x41, true},
      {" ", "Space", 0x20, true},
      {"~", "Backquote", 0x7e, true},
      {"\xc3\xb6", "Semicolon", 0xf6, true},       // ö: Latin-1, its own code
      {"\xe2\x82\xac", "KeyE", 0x010020ac, true},  // €: a Unicode keysym
      {"\xf0\x9f\x98\x80", "", 0x0101f600, true},  // beyond the BMP
      {"Enter", "Enter", 0xff0d, false},
      {"Enter", "NumpadEnter", 0xff8d, false},
      {"Tab", "Tab", 0xff09, false},
      {"Backspace", "Backspace", 0xff08, false},
      {"Escape", "Escape", 0xff1b, false},
      {"ArrowUp", "ArrowUp", 0xff52, false},
      {"ArrowLeft", "ArrowLeft", 0xff51, false},
      {"PageDown", "PageDown", 0xff56, false},
      {"Delete", "Delete", 0xffff, false},
      {"F1", "F1", 0xffbe, false},
      {"F5", "F5", 0xffc2, false},
      {"F24", "F24", 0xffd5, false},
      {"Shift", "ShiftLeft", 0xffe1, false},
      {"Shift", "ShiftRight", 0xffe2, false},
      {"Control", "ControlRight", 0xffe4, false},
      {"Alt", "AltLeft", 0xffe9, false},
      {"Meta", "MetaLeft", 0xffeb, false},
      {"AltGraph", "AltRight", 0xfe03, false},
      {"CapsLock", "CapsLock", 0xffe5, false},
  };
  for (const TKeyCase& c : cases) {
    for (const char* action : {"down", "up"}) {
      TKeyDecision d = DecideKey(c.Key, c.Code, action);
      EXPECT_EQ(d.Refusal, "") << c.Key;
      EXPECT_EQ(d.Keysym, c.Keysym) << c.Key;
      EXPECT_EQ(d.Character, c.Character) << c.Key;
      EXPECT_EQ(d.Press, std::string(action) == "down") << c.Key;
    }
  }
}

TEST(DecideKeyTest, RefusedActions) {
  const struct {
    const char* Key;
    const char* Action;
    const char* Refusal;
  } cases[] = {
      {"Bogus", "down", "unknown key name"},
      {"F0", "down", "unknown key name"},
      {"F25", "down", "unknown key name"},
      {"F05", "down", "unknown key name"},
      {"enter", "down", "unknown key name"},  // names are case-sensitive, as browsers send them
      {"ab", "down", "unknown key name"},     // two characters are no key
      {"Dead", "down", "unknown key name"},
      {"a", "", "action must be down or up"},
      {"a", "Down", "action must be down or up"},
      {"a", "press", "action must be down or up"},
      {"", "down", "no key given"},
      {"\x01", "down", "not a printable character"},
      {"\x7f", "up", "not a printable character"},
      {"\xc2\x85", "up", "not a printable character"},
      {"\xc3", "down", "the key is not UTF-8 text"},
      {"\xc0\xaf", "down", "the key is not UTF-8 text"},
      {"\xed\xa0\x80", "down", "the key is not UTF-8 text"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideKey(c.Key, "", c.Action).Refusal, c.Refusal) << c.Key;
}

// The release of a key is matched with its press by the key's position, so that a press of
// "A" under Shift is released by an "a" once Shift is up; without a position the key itself
// is the identity.
TEST(DecideKeyTest, ReleasesMatchTheirPress) {
  EXPECT_EQ(DecideKey("A", "KeyA", "down").KeyId, DecideKey("a", "KeyA", "up").KeyId);
  EXPECT_NE(DecideKey("a", "", "down").KeyId, DecideKey("b", "", "down").KeyId);
  EXPECT_NE(DecideKey("a", "", "down").KeyId, DecideKey("x", "a", "down").KeyId);

  TRecordingKeySink sink;
  KeyEvent(sink, DecideKey("A", "KeyA", "down"));
  KeyEvent(sink, DecideKey("a", "KeyA", "up"));
  using E = TRecordingKeySink::TEvent;
  EXPECT_EQ(sink.Events(), (std::vector<E>{{E::Press, "KeyA", 0x41, true, 0, 0},
                                           {E::Release, "KeyA", 0, false, 0, 0}}));
}

}  // namespace
}  // namespace qv
