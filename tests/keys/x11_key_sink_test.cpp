// The XTest key sink on a private Xvfb: the keysyms a test window receives, the Shift levels
// set for characters and put back, spare keycodes for keysyms the layout lacks with the
// keymap restored afterwards, and wheel clicks.

#include "platform/x11/x11_key_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "input/key_event.h"
#include "input/mouse_event.h"
#include "platform/errors.h"
#include "platform/x11/x11_mouse_sink.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

// Last: its macros would clash with names above.
#include <X11/Xlib.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::TTestWindowClient;
using test::TXvfbServer;

// The whole core keymap, as every X client sees it.
std::vector<unsigned long> Keymap(const std::string& ADisplay) {
  Display* d = XOpenDisplay(ADisplay.c_str());
  if (!d) return {};
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
  std::vector<unsigned long> map(syms, syms + (max - min + 1) * per);
  map.push_back(static_cast<unsigned long>(per));
  XFree(syms);
  XCloseDisplay(d);
  return map;
}

class X11KeySinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FServer = std::make_unique<TXvfbServer>(test::TXvfbOptions{800, 600, false});
  }
  static void TearDownTestSuite() { FServer.reset(); }

  void SetUp() override {
    FWindow = std::make_unique<TTestWindowClient>(FServer->DisplayName());
    FWindow->Open("pad", 100, 50, 300, 200, "336699");
    FWindow->Do("focus pad");
    FWindow->DropEvents();
    FKeymap = Keymap(FServer->DisplayName());
    ASSERT_FALSE(FKeymap.empty());
  }

  // The next AEvents key events of the window, in order.
  std::vector<std::string> Keys(size_t AEvents) {
    std::vector<std::string> got;
    while (got.size() < AEvents) {
      std::string e = FWindow->WaitEvent("key ", 5000);
      if (e.empty()) break;
      got.push_back(e);
    }
    return got;
  }

  // Waits (bounded) until the keymap is the one found at the start.
  bool KeymapRestored() {
    for (int i = 0; i < 200; ++i) {
      if (Keymap(FServer->DisplayName()) == FKeymap) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  void Key(TX11KeySink& ASink, const char* AKey, const char* ACode, const char* AAction) {
    TKeyDecision d = DecideKey(AKey, ACode, AAction);
    ASSERT_EQ(d.Refusal, "") << AKey;
    KeyEvent(ASink, d);
  }

  static std::unique_ptr<TXvfbServer> FServer;
  std::unique_ptr<TTestWindowClient> FWindow;
  std::vector<unsigned long> FKeymap;
};
std::unique_ptr<TXvfbServer> X11KeySinkTest::FServer;

TEST_F(X11KeySinkTest, OpeningAMissingDisplayFails) {
  EXPECT_THROW(TX11KeySink(":4000000"), EPlatformError);
}

// The window names each key by the keysym of its first level, so a character's level shows
// in the Shift presses around it.
TEST_F(X11KeySinkTest, CharactersGetTheShiftTheyNeed) {
  TX11KeySink sink(FServer->DisplayName().c_str());
  Key(sink, "a", "KeyA", "down");
  Key(sink, "a", "KeyA", "up");
  EXPECT_EQ(Keys(2), (std::vector<std::string>{"key pad press a", "key pad release a"}));

  Key(sink, "~", "Backquote", "down");
  Key(sink, "~", "Backquote", "up");
  EXPECT_EQ(Keys(4),
            (std::vector<std::string>{"key pad press Shift_L", "key pad press grave",
                                      "key pad release Shift_L", "key pad release grave"}));

  // Shift held by the person, and a character that has no Shift: Shift is let go of for the
  // press and held again after it.
  Key(sink, "Shift", "ShiftLeft", "down");
  Key(sink, "[", "BracketLeft", "down");
  Key(sink, "[", "BracketLeft", "up");
  Key(sink, "Shift", "ShiftLeft", "up");
  EXPECT_EQ(Keys(6),
            (std::vector<std::string>{"key pad press Shift_L", "key pad release Shift_L",
                                      "key pad press bracketleft", "key pad press Shift_L",
                                      "key pad release bracketleft", "key pad release Shift_L"}));
  EXPECT_EQ(sink.BoundKeycodes(), 0u);
  EXPECT_EQ(Keymap(FServer->DisplayName()), FKeymap);
}

TEST_F(X11KeySinkTest, NamedKeysKeepTheModifiersAsTheyAre) {
  TX11KeySink sink(FServer->DisplayName().c_str());
  Key(sink, "Shift", "ShiftLeft", "down");
  Key(sink, "ArrowUp", "ArrowUp", "down");
  Key(sink, "ArrowUp", "ArrowUp", "up");
  Key(sink, "Shift", "ShiftLeft", "up");
  Key(sink, "Control", "ControlRight", "down");
  Key(sink, "c", "KeyC", "down");
  Key(sink, "c", "KeyC", "up");
  Key(sink, "Control", "ControlRight", "up");
  Key(sink, "F5", "F5", "down");
  Key(sink, "F5", "F5", "up");
  EXPECT_EQ(Keys(10), (std::vector<std::string>{"key pad press Shift_L", "key pad press Up",
                                                "key pad release Up", "key pad release Shift_L",
                                                "key pad press Control_R", "key pad press c",
                                                "key pad release c", "key pad release Control_R",
                                                "key pad press F5", "key pad release F5"}));
}

TEST_F(X11KeySinkTest, ReleaseFollowsThePressNotTheNewCharacter) {
  TX11KeySink sink(FServer->DisplayName().c_str());
  Key(sink, "Shift", "ShiftLeft", "down");
  Key(sink, "A", "KeyA", "down");
  Key(sink, "A", "KeyA", "down");  // auto-repeat: the key is still down
  Key(sink, "Shift", "ShiftLeft", "up");
  Key(sink, "a", "KeyA", "up");
  Key(sink, "a", "KeyA", "up");  // nothing held any more
  EXPECT_EQ(Keys(4), (std::vector<std::string>{"key pad press Shift_L", "key pad press a",
                                               "key pad release Shift_L", "key pad release a"}));
  EXPECT_EQ(FWindow->WaitEvent("key ", 300), "");
}

// A German layout: "@" is AltGr+Q there, and "ö" a key of its own.
TEST_F(X11KeySinkTest, AltGrLevelsOfAnotherLayout) {
  const std::string layout = "setxkbmap -display " + FServer->DisplayName() + " ";
  ASSERT_EQ(std::system((layout + "de").c_str()), 0);
  {
    TX11KeySink sink(FServer->DisplayName().c_str());
    Key(sink, "@", "KeyQ", "down");
    Key(sink, "@", "KeyQ", "up");
    Key(sink, "\xc3\x96", "Semicolon", "down");  // Ö
    Key(sink, "\xc3\x96", "Semicolon", "up");
    EXPECT_EQ(Keys(8),
              (std::vector<std::string>{"key pad press ISO_Level3_Shift", "key pad press q",
                                        "key pad release ISO_Level3_Shift", "key pad release q",
                                        "key pad press Shift_L", "key pad press odiaeresis",
                                        "key pad release Shift_L", "key pad release odiaeresis"}));
    EXPECT_EQ(sink.BoundKeycodes(), 0u);
  }
  ASSERT_EQ(std::system((layout + "us").c_str()), 0);
}

TEST_F(X11KeySinkTest, SpareKeycodeForAKeysymTheLayoutLacks) {
  // Long enough for the window to read the keysyms on a busy machine.
  TX11KeySink sink(FServer->DisplayName().c_str(), 700ms);
  Key(sink, "\xc3\xb6", "", "down");  // ö
  Key(sink, "\xc3\xb6", "", "up");
  Key(sink, "\xe4\xb8\xad", "", "down");  // 中, a Unicode keysym
  Key(sink, "\xe4\xb8\xad", "", "up");
  EXPECT_EQ(Keys(4),
            (std::vector<std::string>{"key pad press odiaeresis", "key pad release odiaeresis",
                                      "key pad press U4E2D", "key pad release U4E2D"}));
  EXPECT_TRUE(KeymapRestored());
  EXPECT_EQ(sink.BoundKeycodes(), 0u);

  // Held keys keep their binding however long they are held.
  Key(sink, "\xc3\xb6", "Semicolon", "down");
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(sink.BoundKeycodes(), 1u);
  Key(sink, "\xc3\xb6", "Semicolon", "up");
  EXPECT_EQ(Keys(2),
            (std::vector<std::string>{"key pad press odiaeresis", "key pad release odiaeresis"}));
  EXPECT_TRUE(KeymapRestored());
}

TEST_F(X11KeySinkTest, EndingTheSinkReleasesHeldKeysAndRestoresTheKeymap) {
  {
    TX11KeySink sink(FServer->DisplayName().c_str(), 60s);
    Key(sink, "\xc3\xa5", "BracketLeft", "down");  // å
    Key(sink, "Control", "ControlLeft", "down");
    EXPECT_EQ(Keys(2),
              (std::vector<std::string>{"key pad press aring", "key pad press Control_L"}));
  }
  std::vector<std::string> released = Keys(2);
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released,
            (std::vector<std::string>{"key pad release Control_L", "key pad release aring"}));
  EXPECT_EQ(Keymap(FServer->DisplayName()), FKeymap);
}

TEST_F(X11KeySinkTest, WheelClicksWherethePointerIs) {
  TX11MouseSink mouse(FServer->DisplayName().c_str());
  TX11KeySink sink(FServer->DisplayName().c_str());
  MouseEvent(mouse, 150, 100, 0, "move");
  FWindow->DropEvents();
  sink.WheelClicks(5, 2);
  sink.WheelClicks(6, 1);
  std::vector<std::string> got;
  for (int i = 0; i < 6; ++i) got.push_back(FWindow->WaitEvent("button ", 5000));
  EXPECT_EQ(got,
            (std::vector<std::string>{"button pad press 5 50 50", "button pad release 5 50 50",
                                      "button pad press 5 50 50", "button pad release 5 50 50",
                                      "button pad press 6 50 50", "button pad release 6 50 50"}));
}

}  // namespace
}  // namespace qv
