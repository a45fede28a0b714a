// The answers of /keyboard and /wheel, and what they inject.

#include "web/input_endpoints.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/scripted/recording_key_sink.h"
#include "platform/scripted/recording_mouse_sink.h"

namespace qv {
namespace {

using E = TRecordingKeySink::TEvent;

THttpRequest Get(const std::string& ATarget) {
  THttpRequest r;
  r.Method = "GET";
  r.Version = "HTTP/1.1";
  r.SetTarget(ATarget);
  return r;
}

void ExpectAcknowledged(const THttpAnswer& AAnswer) {
  EXPECT_EQ(AAnswer.Status, 200);
  EXPECT_EQ(AAnswer.Reason, "OK");
  EXPECT_EQ(AAnswer.ContentType, "");
  EXPECT_EQ(AAnswer.ExtraHeaders, "Pragma: no-cache\r\nExpires: -1\r\n");
  EXPECT_EQ(AAnswer.Body, "");
}

TEST(KeyboardEndpointTest, PressAndReleasePercentDecoded) {
  TRecordingKeySink keys;
  ExpectAcknowledged(ServeKeyboard(keys, Get("/keyboard?key=%C3%B6&code=Semicolon&action=down")));
  ExpectAcknowledged(ServeKeyboard(keys, Get("/keyboard?action=up&code=Semicolon&key=%C3%B6")));
  ExpectAcknowledged(ServeKeyboard(keys, Get("/keyboard?key=%2B&code=Equal&action=down")));
  ExpectAcknowledged(ServeKeyboard(keys, Get("/keyboard?KEY=Enter&CODE=Enter&ACTION=down")));
  EXPECT_EQ(keys.Events(), (std::vector<E>{{E::Press, "Semicolon", 0xf6, true, 0, 0},
                                           {E::Release, "Semicolon", 0, false, 0, 0},
                                           {E::Press, "Equal", 0x2b, true, 0, 0},
                                           {E::Press, "Enter", 0xff0d, false, 0, 0}}));
}

TEST(KeyboardEndpointTest, RefusalsInjectNothing) {
  TRecordingKeySink keys;
  for (const char* target :
       {"/keyboard", "/keyboard?key=Bogus&action=down", "/keyboard?key=a",
        "/keyboard?key=a&action=", "/keyboard?action=down", "/keyboard?key=%0A&action=down"}) {
    THttpAnswer a = ServeKeyboard(keys, Get(target));
    EXPECT_EQ(a.Status, 400) << target;
    EXPECT_EQ(a.Reason, "Bad Request");
    EXPECT_EQ(a.ContentType, "text/plain");
    ASSERT_GE(a.Body.size(), 3u);
    EXPECT_EQ(a.Body.find('\n'), a.Body.size() - 1) << "one line: " << a.Body;
  }
  EXPECT_EQ(ServeKeyboard(keys, Get("/keyboard?key=Bogus&action=down")).Body,
            "unknown key name\r\n");
  EXPECT_TRUE(keys.Events().empty());
}

TEST(WheelEndpointTest, ClicksAtThePoint) {
  TRecordingMouseSink mouse(1920, 1080);
  TRecordingKeySink keys;
  ExpectAcknowledged(ServeWheel(mouse, keys, Get("/wheel?x=960&y=540&dx=0&dy=-240")));
  ExpectAcknowledged(ServeWheel(mouse, keys, Get("/wheel?x=0&y=0&dx=120")));
  EXPECT_EQ(mouse.Events(),
            (std::vector<TRecordingMouseSink::TEvent>{{960, 540, TMouseButton::NoButton, false},
                                                      {0, 0, TMouseButton::NoButton, false}}));
  EXPECT_EQ(keys.Events(),
            (std::vector<E>{{E::Wheel, {}, 0, false, 4, 2}, {E::Wheel, {}, 0, false, 7, 1}}));
}

TEST(WheelEndpointTest, UnreadableNumbersAndFarPoints) {
  TRecordingMouseSink mouse;
  TRecordingKeySink keys;
  THttpAnswer a = ServeWheel(mouse, keys, Get("/wheel?x=1&y=2&dx=0&dy=1.5"));
  EXPECT_EQ(a.Status, 400);
  EXPECT_EQ(a.Body, "dy is not a whole number\r\n");
  EXPECT_EQ(ServeWheel(mouse, keys, Get("/wheel?x=abc&dy=120")).Status, 400);
  EXPECT_THROW(ServeWheel(mouse, keys, Get("/wheel?x=100000000&dy=120")), ERangeError);
  EXPECT_TRUE(mouse.Events().empty());
  EXPECT_TRUE(keys.Events().empty());
}

}  // namespace
}  // namespace qv
