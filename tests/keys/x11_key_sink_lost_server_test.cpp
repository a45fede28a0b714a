// The X server going away while a key is held and bound: the sink still ends, quietly, and
// neither waits for the gone server nor lets Xlib end the program.

#include <gtest/gtest.h>

#include <memory>

#include "platform/x11/x11_key_sink.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

TEST(X11KeySinkLostServerTest, EndsAfterTheServerHasGone) {
  auto server = std::make_unique<test::TXvfbServer>(test::TXvfbOptions{320, 240, false});
  auto sink = std::make_unique<TX11KeySink>(server->DisplayName().c_str());
  sink->PressKey("Semicolon", 0xf6, true);
  EXPECT_EQ(sink->BoundKeycodes(), 1u);
  server.reset();
  sink.reset();
}

}  // namespace
}  // namespace qv
