// MouseEvent through the XTest sink into a real Xvfb: where the pointer lands, and which
// button events a window of the test window program receives.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "input/mouse_event.h"
#include "platform/errors.h"
#include "platform/x11/x11_mouse_sink.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

using test::TTestWindowClient;
using test::TXvfbServer;

// Every pixel scaled by the injector comes back as itself, on common monitor widths.
TEST(NormalisedToPixelTest, BringsEveryPixelBack) {
  for (int32_t size : {1, 2, 640, 1024, 1080, 1366, 1920, 2560, 3840, 7680}) {
    for (int32_t x = 0; x < size; ++x)
      ASSERT_EQ(NormalisedToPixel(ScaleToNormalised(x, size), size), x) << size;
    EXPECT_EQ(NormalisedToPixel(65535, size), size - 1);
    EXPECT_EQ(NormalisedToPixel(0, size), 0);
  }
}

class X11MouseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FServer = std::make_unique<TXvfbServer>(test::TXvfbOptions{1024, 768, false});
  }
  static void TearDownTestSuite() { FServer.reset(); }

  void Pointer(int& AX, int& AY) {
    ASSERT_TRUE(test::QueryPointer(FServer->DisplayName(), AX, AY));
  }

  static std::unique_ptr<TXvfbServer> FServer;
};
std::unique_ptr<TXvfbServer> X11MouseTest::FServer;

TEST_F(X11MouseTest, OpeningAMissingDisplayFails) {
  try {
    TX11MouseSink sink(":4000000");
    ADD_FAILURE();
  } catch (const EPlatformError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open display", 0), 0u) << e.what();
  }
}

TEST_F(X11MouseTest, PointerLandsOnThePixel) {
  TX11MouseSink sink(FServer->DisplayName().c_str());
  ASSERT_EQ(sink.PointerGeometry(), (TPointerGeometry{1024, 768}));
  struct TCase {
    int32_t X, Y, ExpectX, ExpectY;
  } cases[] = {{0, 0, 0, 0},   {1023, 767, 1023, 767}, {1023, 0, 1023, 0},   {0, 767, 0, 767},
               {1, 1, 1, 1},   {511, 383, 511, 383},   {512, 384, 512, 384}, {1024, 768, 1023, 767},
               {-5, -7, 0, 0}, {5000, 100, 1023, 100}, {333, 222, 333, 222}};
  for (const auto& c : cases) {
    MouseEvent(sink, c.X, c.Y, 0, "move");
    int x = -1, y = -1;
    Pointer(x, y);
    EXPECT_EQ(x, c.ExpectX) << c.X << "," << c.Y;
    EXPECT_EQ(y, c.ExpectY) << c.X << "," << c.Y;
  }
}

TEST_F(X11MouseTest, WindowReceivesPressAndReleaseOfEachButton) {
  TTestWindowClient win(FServer->DisplayName());
  win.Open("target", 100, 50, 300, 200, "336699");
  TX11MouseSink sink(FServer->DisplayName().c_str());
  for (int button : {1, 2, 3}) {
    const int x = 100 + 40 * button, y = 50 + 25 * button;
    std::ostringstream at;
    at << button << " " << x - 100 << " " << y - 50;
    MouseEvent(sink, x, y, button, "down");
    EXPECT_EQ(win.WaitEvent("button"), "button target press " + at.str());
    MouseEvent(sink, x, y, button, "up");
    EXPECT_EQ(win.WaitEvent("button"), "button target release " + at.str());
  }
}

TEST_F(X11MouseTest, DownWithoutAButtonOnlyMoves) {
  TTestWindowClient win(FServer->DisplayName());
  win.Open("quiet", 100, 50, 300, 200, "996633");
  TX11MouseSink sink(FServer->DisplayName().c_str());
  MouseEvent(sink, 150, 100, 0, "down");
  MouseEvent(sink, 160, 110, 4, "down");
  MouseEvent(sink, 170, 120, 4, "up");
  int x, y;
  Pointer(x, y);
  EXPECT_EQ(x, 170);
  EXPECT_EQ(y, 120);
  // A real press afterwards is the first button event the window sees.
  MouseEvent(sink, 180, 130, 1, "down");
  MouseEvent(sink, 180, 130, 1, "up");
  EXPECT_EQ(win.WaitEvent("button"), "button quiet press 1 80 80");
  EXPECT_EQ(win.WaitEvent("button"), "button quiet release 1 80 80");
}

}  // namespace
}  // namespace qv
