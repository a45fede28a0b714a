// The X11 clipboard on a private Xvfb, with xclip and xsel as the other programs: the texts
// they copy arrive (UTF8_STRING, STRING, incremental, over the limit, broken UTF-8), and what
// the program offers is what they paste (every target, incremental), while the program's
// own taking of the clipboard is never reported as a new text.
#include "platform/x11/x11_clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
