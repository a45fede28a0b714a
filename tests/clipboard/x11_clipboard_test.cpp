// The X11 clipboard on a private Xvfb, with xclip and xsel as the other programs: the texts
// they copy arrive (UTF8_STRING, STRING, incremental, over the limit, broken UTF-8), and what
// the program offers is what they paste (every target, incremental), while the program's
// own taking of the clipboard is never reported as a new text.
#include "platform/x11/x11_clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMiB = 1024 * 1024;

class X11ClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FServer = std::make_unique<test::TXvfbServer>(test::TXvfbOptions{320, 240, false});
  }
  static void TearDownTestSuite() { FServer.reset(); }

  void SetUp() override {
    FClipboard = std::make_unique<TX11Clipboard>(FServer->DisplayName().c_str());
    FClipboard->SetTextHandler([this](TClipboardText AText) {
      std::lock_guard lock(FLock);
      FTexts.push_back(std::move(AText));
      FArrived.notify_all();
    });
  }
  void TearDown() override { FClipboard.reset(); }

  // The next text another program copied, or none within a few seconds.
  std::optional<TClipboardText> NextText() {
    std::unique_lock lock(FLock);
    if (!FArrived.wait_for(lock, 5s, [&] { return !FTexts.empty(); })) return std::nullopt;
    TClipboardText t = std::move(FTexts.front());
    FTexts.pop_front();
    return t;
  }

  std::string Shell(const std::string& ACommand) {
    return "DISPLAY=" + FServer->DisplayName() + " " + ACommand;
  }

  // ATool ("xclip" or "xsel") copies ABytes; xclip offers only ATarget when one is given.
  void Copy(const std::string& ATool, const std::string& ABytes, const std::string& ATarget = "") {
    const std::string file = ::testing::TempDir() + "qv-clipboard-copy-" + std::to_string(getpid());
    std::ofstream(file, std::ios::binary) << ABytes;
    const std::string tool = ATool == "xsel" ? "xsel --clipboard --input"
                                             : "xclip -selection clipboard -i" +
                                                   (ATarget.empty() ? "" : " -t " + ATarget);
    // Both go on serving in the background until another program takes the clipboard.
    ASSERT_EQ(std::system(Shell(tool + " < " + file + " > /dev/null 2>&1").c_str()), 0);
    std::remove(file.c_str());
  }

  // What a paste of ATarget gets.
  std::string Paste(const std::string& ATool = "xclip",
                    const std::string& ATarget = "UTF8_STRING") {
    const std::string command = ATool == "xsel"
                                    ? "timeout 5 xsel --clipboard --output"
                                    : "timeout 5 xclip -o -selection clipboard -t " + ATarget;
    FILE* p = popen(Shell(command + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

  bool OfferAndWait(const std::string& AText) {
    std::promise<bool> owned;
    FClipboard->Offer(AText, [&owned](bool AOwned) { owned.set_value(AOwned); });
    auto f = owned.get_future();
    return f.wait_for(5s) == std::future_status::ready && f.get();
  }

  static std::unique_ptr<test::TXvfbServer> FServer;
  std::unique_ptr<TX11Clipboard> FClipboard;
  std::mutex FLock;
  std::condition_variable FArrived;
  std::deque<TClipboardText> FTexts;
};

std::unique_ptr<test::TXvfbServer> X11ClipboardTest::FServer;

TEST_F(X11ClipboardTest, TextsOfOtherProgramsArrive) {
  const std::string mib = "\xc3\xbc" + std::string(kMiB - 2, 'a');
  struct TCase {
    const char* Name;
    const char* Tool;
    std::string Bytes;
    const char* Target;
    std::string Text;  // as it arrives
    size_t Size;
  } cases[] = {
      {"Utf8", "xclip", "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad\r\nnext\n", "",
       "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad\r\nnext\n", 0},
      // An owner that offers STRING alone: Latin-1, read as such.
      {"Latin1", "xclip", "caf\xe9 \xbd", "STRING", "caf\xc3\xa9 \xc2\xbd", 0},
      {"BrokenUtf8", "xclip",
       "a\xff"
       "b\xc3",
       "",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd",
       0},
      // xsel sends a text this large in pieces.
      {"Incremental", "xsel", std::string(600 * 1024, 'i'), "", std::string(600 * 1024, 'i'), 0},
      {"OneMiB", "xclip", mib, "", mib, 0},
      {"OneMiBIncremental", "xsel", mib, "", mib, 0},
      {"OverTheLimit", "xclip", mib + "x", "", "", kMiB + 1},
      {"OverTheLimitIncremental", "xsel", mib + "x", "", "", kMiB + 1},
  };
  for (const TCase& c : cases) {
    Copy(c.Tool, c.Bytes, c.Target);
    std::optional<TClipboardText> got = NextText();
    ASSERT_TRUE(got) << c.Name;
    EXPECT_TRUE(got->Text == c.Text) << c.Name << ": " << got->Text.size() << " bytes";
    EXPECT_EQ(got->Size, c.Size ? c.Size : c.Text.size()) << c.Name;
  }
}

TEST_F(X11ClipboardTest, OfferedTextIsWhatEveryTargetPastes) {
  const std::string text =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xf0\x9f\x98\x80\r\n\xe4\xb8\xad";
  ASSERT_TRUE(OfferAndWait(text));
  EXPECT_EQ(Paste(), text);
  EXPECT_EQ(Paste("xclip", "TEXT"), text);
  EXPECT_EQ(Paste("xclip", "STRING"),
            "Gr\xfc\xdf"
            "e ?\r\n?");
  EXPECT_EQ(Paste("xclip", "TARGETS"), "TARGETS\nTIMESTAMP\nUTF8_STRING\nTEXT\nSTRING\n");
  EXPECT_EQ(Paste("xsel"), text);
  // A text this large goes in pieces, to either tool.
  const std::string large = "\xc3\xbc" + std::string(kMiB - 2, 'L');
  ASSERT_TRUE(OfferAndWait(large));
  EXPECT_TRUE(Paste() == large);
  EXPECT_TRUE(Paste("xsel") == large);
  EXPECT_TRUE(Paste("xclip", "STRING") == "\xfc" + std::string(kMiB - 2, 'L'));
}

// A requestor of its own: asks for UTF8_STRING into a property of its window and reads the
// answer, incrementally when it comes so; with AAbandon it leaves after the first piece.
struct TPasteResult {
  uint32_t Window = 0;
  std::string Text;
  bool Complete = false;
};
TPasteResult PasteRaw(const std::string& ADisplay, bool AAbandon) {
  TPasteResult result;
  xcb_connection_t* c = xcb_connect(ADisplay.c_str(), nullptr);
  auto atom = [&](const char* AName) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(AName)), AName), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
  };
  const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), incr = atom("INCR"),
                   into = atom("QV_TEST_PASTE");
  const xcb_window_t w = xcb_generate_id(c);
  result.Window = w;
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w,
                    xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_convert_selection(c, w, clipboard, utf8, into, XCB_CURRENT_TIME);
  xcb_flush(c);
  auto take = [&](std::string& AOut) {
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 1, w, into, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    xcb_atom_t type = r ? r->type : XCB_NONE;
    if (r)
      AOut.assign(static_cast<char*>(xcb_get_property_value(r)),
                  static_cast<size_t>(xcb_get_property_value_length(r)));
    free(r);
    return type;
  };
  bool incremental = false;
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < end && !result.Complete) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    const uint8_t kind = e->response_type & 0x7f;
    if (kind == XCB_SELECTION_NOTIFY) {
      std::string piece;
      if (take(piece) == incr) {
        incremental = true;
      } else {
        result.Text = piece;
        result.Complete = true;
      }
    } else if (kind == XCB_PROPERTY_NOTIFY && incremental) {
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (p->atom == into && p->state == XCB_PROPERTY_NEW_VALUE) {
        std::string piece;
        take(piece);
        if (piece.empty()) {
          result.Complete = true;
        } else {
          result.Text += piece;
          if (AAbandon) {
            free(e);
            break;
          }
        }
      }
    }
    free(e);
  }
  xcb_disconnect(c);
  return result;
}

TEST_F(X11ClipboardTest, AnAbandonedIncrementalPasteHoldsUpNoLaterOne) {
  const std::string large = std::string(kMiB, 'A') + "end";
  ASSERT_TRUE(OfferAndWait(large));
  const TPasteResult abandoned = PasteRaw(FServer->DisplayName(), true);
  ASSERT_FALSE(abandoned.Complete);
  // The server gives the next client the same ids, so its window is the same window id.
  const TPasteResult next = PasteRaw(FServer->DisplayName(), false);
  EXPECT_EQ(next.Window, abandoned.Window);
  EXPECT_TRUE(next.Complete);
  EXPECT_TRUE(next.Text == large) << next.Text.size() << " bytes";
}

// An owner of its own that lets its first ASilent requests go unanswered, as a program busy
// handing its text to another may, and answers the next ones with AText as UTF8_STRING.
// Returns how many requests it saw until AStop.
int ServeAfterSilence(const std::string& ADisplay, const std::string& AText, int ASilent,
                      const std::atomic<bool>& AStop, std::promise<void>& AOwning) {
  xcb_connection_t* c = xcb_connect(ADisplay.c_str(), nullptr);
  auto atom = [&](const char* AName) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(AName)), AName), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
  };
  const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING");
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w,
                    xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  AOwning.set_value();
  int requests = 0;
  while (!AStop) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
      auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
      if (++requests > ASilent) {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r->time;
        n.requestor = r->requestor;
        n.selection = r->selection;
        n.target = r->target;
        n.property = XCB_NONE;
        if (r->target == utf8) {
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, utf8, 8,
                              static_cast<uint32_t>(AText.size()), AText.data());
          n.property = r->property;
        }
        xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&n));
        xcb_flush(c);
      }
    }
    free(e);
  }
  xcb_disconnect(c);
  return requests;
}

TEST_F(X11ClipboardTest, AnOwnerThatLetsARequestGoUnansweredIsAskedAgain) {
  std::promise<void> owning;
  std::atomic<bool> stop{false};
  auto served = std::async(std::launch::async, [&] {
    return ServeAfterSilence(FServer->DisplayName(), "second time", 1, stop, owning);
  });
  owning.get_future().wait();
  // The first request waits out the owner's silence (3 s); the second is answered.
  std::optional<TClipboardText> got;
  {
    std::unique_lock lock(FLock);
    if (FArrived.wait_for(lock, 7s, [&] { return !FTexts.empty(); })) got = FTexts.front();
  }
  stop = true;
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Text, "second time");
  EXPECT_EQ(served.get(), 2);
}

TEST_F(X11ClipboardTest, OwnOfferIsNoNewTextAndAnotherOwnerTakesOver) {
  ASSERT_TRUE(OfferAndWait("ours"));
  ASSERT_EQ(Paste(), "ours");
  Copy("xclip", "theirs");
  // The first text reported is the other program's: the program's own was never reported.
  std::optional<TClipboardText> got = NextText();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Text, "theirs");
  EXPECT_EQ(Paste(), "theirs");
  // And the program can take it back.
  ASSERT_TRUE(OfferAndWait("ours again"));
  EXPECT_EQ(Paste(), "ours again");
}

TEST_F(X11ClipboardTest, WithoutAHandlerNothingIsRead) {
  FClipboard->SetTextHandler(nullptr);
  Copy("xclip", "unread");
  ASSERT_TRUE(OfferAndWait("after"));
  std::lock_guard lock(FLock);
  EXPECT_TRUE(FTexts.empty());
}

TEST_F(X11ClipboardTest, ADisplayThatCannotBeOpenedIsAnError) {
  try {
    TX11Clipboard clipboard(":987654");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), "EPlatformError");
    EXPECT_NE(e.Message().find("clipboard"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv
