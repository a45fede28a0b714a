// Wheel deltas as button clicks, after a move to the point.

#include "input/wheel_event.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/scripted/recording_key_sink.h"
#include "platform/scripted/recording_mouse_sink.h"

namespace qv {
namespace {

TEST(WheelClicksTest, OneClickPerWholeStep) {
  const struct {
    int32_t Delta;
    uint32_t Vertical, Horizontal, Clicks;
  } cases[] = {
      {0, 0, 0, 0},       {119, 0, 0, 0},     {-119, 0, 0, 0},        {120, 5, 7, 1},
      {-120, 4, 6, 1},    {239, 5, 7, 1},     {360, 5, 7, 3},         {-480, 4, 6, 4},
      {12000, 5, 7, 100}, {12120, 5, 7, 100}, {INT32_MIN, 4, 6, 100}, {INT32_MAX, 5, 7, 100},
  };
  for (const auto& c : cases) {
    const TWheelClicks v = VerticalClicks(c.Delta), h = HorizontalClicks(c.Delta);
    EXPECT_EQ(v.Clicks, c.Clicks) << c.Delta;
    EXPECT_EQ(h.Clicks, c.Clicks) << c.Delta;
    if (c.Clicks) {
      EXPECT_EQ(v.Button, c.Vertical) << c.Delta;
      EXPECT_EQ(h.Button, c.Horizontal) << c.Delta;
    }
  }
}

TEST(WheelEventTest, MovesThenScrollsBothAxes) {
  TRecordingMouseSink mouse(1920, 1080);
  TRecordingKeySink keys;
  WheelEvent(mouse, keys, 960, 540, -240, 360);
  ASSERT_EQ(mouse.Events().size(), 1u);
  EXPECT_EQ(mouse.Events()[0],
            (TRecordingMouseSink::TEvent{960, 540, TMouseButton::NoButton, false}));
  using E = TRecordingKeySink::TEvent;
  EXPECT_EQ(keys.Events(),
            (std::vector<E>{{E::Wheel, {}, 0, false, 5, 3}, {E::Wheel, {}, 0, false, 6, 2}}));
}

TEST(WheelEventTest, SmallDeltaOnlyMoves) {
  TRecordingMouseSink mouse;
  TRecordingKeySink keys;
  WheelEvent(mouse, keys, 10, 10, 50, -60);
  EXPECT_EQ(mouse.Events().size(), 1u);
  EXPECT_TRUE(keys.Events().empty());
}

TEST(WheelEventTest, PointFarOutsideSendsNothing) {
  TRecordingMouseSink mouse;
  TRecordingKeySink keys;
  EXPECT_THROW(WheelEvent(mouse, keys, 100000000, 0, 0, 120), ERangeError);
  EXPECT_TRUE(mouse.Events().empty());
  EXPECT_TRUE(keys.Events().empty());
}

}  // namespace
}  // namespace qv
