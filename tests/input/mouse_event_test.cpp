// The scaling, rounding, clamping and buttons of MouseEvent against a recording sink of a
// 1920x1080 desktop.

#include "input/mouse_event.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/scripted/recording_mouse_sink.h"

namespace qv {
namespace {

constexpr auto kNone = TMouseButton::NoButton;

struct TCoordinateCase {
  int32_t X, Y;
  int32_t Dx, Dy;  // the normalised point
  int32_t Px, Py;  // where the pointer goes
};

TEST(MouseEventTest, ScalesAndClampsCoordinates) {
  const TCoordinateCase cases[] = {
      {0, 0, 0, 0, 0, 0},
      {1, 1, 34, 61, 1, 1},                    // 34.13..., 60.68...
      {1919, 1079, 65501, 65474, 1919, 1079},  // 65500.87..., 65474.31...
      {1920, 1080, 65535, 65535, 1919, 1079},
      {960, 540, 32768, 32768, 960, 540},  // 32767.5 goes to the even neighbour
      {-5, -5, 0, 0, 0, 0},
      {5000, 5000, 65535, 65535, 1919, 1079},
      {60000000, 0, 65535, 0, 1919, 0},  // in range before clamping
      {0, 30000000, 0, 65535, 0, 1079},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalisePoint(c.X, c.Y, 1920, 1080), (TNormalisedPoint{c.Dx, c.Dy}))
        << c.X << "," << c.Y;
    TRecordingMouseSink sink(1920, 1080);
    MouseEvent(sink, c.X, c.Y, 0, "move");
    ASSERT_EQ(sink.Events().size(), 1u) << c.X << "," << c.Y;
    EXPECT_EQ(sink.Events()[0], (TRecordingMouseSink::TEvent{c.Px, c.Py, kNone, false}))
        << c.X << "," << c.Y;
  }
}

TEST(MouseEventTest, PointsLandOnTheWholeScreen) {
  // Two monitors side by side make one 3840-pixel screen: every point keeps its place on it.
  TRecordingMouseSink sink(3840, 1080);
  MouseEvent(sink, 0, 0, 0, "move");
  MouseEvent(sink, 3839, 1079, 0, "move");
  MouseEvent(sink, 1920, 540, 0, "move");
  EXPECT_EQ(sink.Events(),
            (std::vector<TRecordingMouseSink::TEvent>{
                {0, 0, kNone, false}, {3839, 1079, kNone, false}, {1920, 540, kNone, false}}));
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

struct TButtonCase {
  int32_t Button;
  const char* Action;
  TMouseButton Sent;
  bool Press;
};

TEST(MouseEventTest, ChoosesTheButton) {
  const TButtonCase cases[] = {
      {1, "down", TMouseButton::Left, true},
      {2, "down", TMouseButton::Middle, true},
      {3, "down", TMouseButton::Right, true},
      {1, "up", TMouseButton::Left, false},
      {2, "up", TMouseButton::Middle, false},
      {3, "up", TMouseButton::Right, false},
      {1, "move", kNone, false},
      {3, "move", kNone, false},
      {0, "down", kNone, false},
      {4, "down", kNone, false},
      {-1, "up", kNone, false},
      {1, "Move", kNone, false},
      {1, "Down", kNone, false},
      {1, "click", kNone, false},
      {1, "", kNone, false},
      {2, "down ", kNone, false},
  };
  for (const auto& c : cases) {
    TRecordingMouseSink sink(1920, 1080);
    MouseEvent(sink, 960, 540, c.Button, c.Action);
    ASSERT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(sink.Events()[0], (TRecordingMouseSink::TEvent{960, 540, c.Sent, c.Press}))
        << c.Button << " '" << c.Action << "'";
  }
}

TEST(MouseEventTest, EveryCallSendsItsOwnEvent) {
  TRecordingMouseSink sink(1920, 1080);
  MouseEvent(sink, 10, 20, 1, "down");
  MouseEvent(sink, 10, 20, 1, "down");
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[0], sink.Events()[1]);
}

TEST(MouseEventTest, ReadsTheGeometryAtEveryCall) {
  TRecordingMouseSink sink(1920, 1080);
  MouseEvent(sink, 960, 540, 0, "move");
  // The screen grows to 3840x2160: the same point is asked for on the new size.
  sink.SetGeometry({3840, 2160});
  EXPECT_EQ(NormalisePoint(960, 540, 3840, 2160), (TNormalisedPoint{16384, 16384}));  // 16383.75
  MouseEvent(sink, 960, 540, 0, "move");
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[0], (TRecordingMouseSink::TEvent{960, 540, kNone, false}));
  EXPECT_EQ(sink.Events()[1], (TRecordingMouseSink::TEvent{960, 540, kNone, false}));
}

}  // namespace
}  // namespace qv
