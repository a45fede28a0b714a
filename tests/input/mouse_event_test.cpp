// The scaling, rounding, clamping and flags of MouseEvent against a recording sink of a
// 1920x1080 desktop.

#include "input/mouse_event.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/scripted/recording_mouse_sink.h"

namespace qv {
namespace {

constexpr uint32_t kMove = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;  // 0x8001

struct TCoordinateCase {
  int32_t X, Y;
  int32_t Dx, Dy;
};

TEST(MouseEventTest, ScalesAndClampsCoordinates) {
  const TCoordinateCase cases[] = {
      {0, 0, 0, 0},
      {1, 1, 34, 61},              // 34.13..., 60.68...
      {1919, 1079, 65501, 65474},  // 65500.87..., 65474.31...
      {1920, 1080, 65535, 65535},
      {960, 540, 32768, 32768},  // 32767.5 goes to the even neighbour
      {-5, -5, 0, 0},
      {5000, 5000, 65535, 65535},
      {60000000, 0, 65535, 0},  // in range before clamping
      {0, 30000000, 0, 65535},
  };
  for (const auto& c : cases) {
    TRecordingMouseSink sink(1920, 1080);
    MouseEvent(sink, c.X, c.Y, 0, "move");
    ASSERT_EQ(sink.Events().size(), 1u) << c.X << "," << c.Y;
    EXPECT_EQ(sink.Events()[0], (TRecordingMouseSink::TEvent{kMove, c.Dx, c.Dy}))
        << c.X << "," << c.Y;
  }
}

TEST(MouseEventTest, HalvesGoToTheEvenNeighbour) {
  // 1/2 * 65535 = 32767.5 -> 32768 (even); 3/2 scaled on a 2-pixel screen: 98302.5 -> 98302,
  // then clamped; seen unclamped through ScaleToNormalised.
  EXPECT_EQ(ScaleToNormalised(1, 2), 32768);
  EXPECT_EQ(ScaleToNormalised(3, 2), 98302);
  EXPECT_EQ(ScaleToNormalised(-1, 2), -32768);
}

TEST(MouseEventTest, OutOfRangeFailsAndSendsNothing) {
  for (auto [x, y] : {std::pair{100000000, 0}, std::pair{0, 100000000}, std::pair{-100000000, 0}}) {
    TRecordingMouseSink sink(1920, 1080);
    try {
      MouseEvent(sink, x, y, 1, "down");
      ADD_FAILURE() << "no error for " << x << "," << y;
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.ClassName(), "ERangeError");
      EXPECT_STREQ(e.what(), "Range check error");
    }
    EXPECT_TRUE(sink.Events().empty());
  }
}

TEST(MouseEventTest, EmptyScreenIsARangeError) {
  TRecordingMouseSink sink(0, 0);
  EXPECT_THROW(MouseEvent(sink, 10, 10, 0, "move"), ERangeError);
  EXPECT_TRUE(sink.Events().empty());
}

struct TFlagCase {
  int32_t Button;
  const char* Action;
  uint32_t Flags;
};

TEST(MouseEventTest, ChoosesTheButtonFlag) {
  const TFlagCase cases[] = {
      {1, "down", kMove | MOUSEEVENTF_LEFTDOWN},
      {2, "down", kMove | MOUSEEVENTF_MIDDLEDOWN},
      {3, "down", kMove | MOUSEEVENTF_RIGHTDOWN},
      {1, "up", kMove | MOUSEEVENTF_LEFTUP},
      {2, "up", kMove | MOUSEEVENTF_MIDDLEUP},
      {3, "up", kMove | MOUSEEVENTF_RIGHTUP},
      {1, "move", kMove},
      {3, "move", kMove},
      {0, "down", kMove},
      {4, "down", kMove},
      {-1, "up", kMove},
      {1, "Move", kMove},
      {1, "Down", kMove},
      {1, "click", kMove},
      {1, "", kMove},
      {2, "down ", kMove},
  };
  for (const auto& c : cases) {
    TRecordingMouseSink sink(1920, 1080);
    MouseEvent(sink, 960, 540, c.Button, c.Action);
    ASSERT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(sink.Events()[0].Flags, c.Flags) << c.Button << " '" << c.Action << "'";
    EXPECT_EQ(sink.Events()[0].Dx, 32768);
  }
  EXPECT_EQ(kMove | MOUSEEVENTF_LEFTDOWN, 0x8003u);
  EXPECT_EQ(kMove | MOUSEEVENTF_RIGHTUP, 0x8011u);
  EXPECT_EQ(kMove | MOUSEEVENTF_MIDDLEDOWN, 0x8021u);
}

TEST(MouseEventTest, EveryCallSendsItsOwnEvent) {
  TRecordingMouseSink sink(1920, 1080);
  MouseEvent(sink, 10, 20, 1, "down");
  MouseEvent(sink, 10, 20, 1, "down");
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[0], sink.Events()[1]);
}

TEST(MouseEventTest, ReadsTheScreenSizeAtEveryCall) {
  TRecordingMouseSink sink(1920, 1080);
  MouseEvent(sink, 960, 540, 0, "move");
  sink.SetVirtualScreenSize(3840, 2160);
  MouseEvent(sink, 960, 540, 0, "move");
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[1].Dx, 16384);  // 16383.75
  EXPECT_EQ(sink.Events()[1].Dy, 16384);
}

}  // namespace
}  // namespace qv
