// The messages of the viewer stream: what the page sends, read strictly, and the updates,
// read back by a reader written here from the format's description (web/STREAM.md).
#include "web/stream_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

std::string Ack(uint32_t ASerial) {
  std::string m(1, '\x01');
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((ASerial >> (8 * i)) & 0xff));
  return m;
}

TEST(StreamPageMessage, ReadsOnlyWellFormedMessages) {
  const struct {
    const char* What;
    std::string Bytes;
    bool Valid;
    TPageMessageKind Kind;
  } kCases[] = {
      {"ack", Ack(0x01020304), true, TPageMessageKind::Ack},
      {"mouse", "\x02x=10&y=20&btn=0&action=down", true, TPageMessageKind::Mouse},
      {"keyboard", "\x03key=a&code=KeyA&action=down", true, TPageMessageKind::Keyboard},
      {"wheel", "\x04x=1&y=2&dx=0&dy=120", true, TPageMessageKind::Wheel},
      {"empty", "", false, {}},
      {"unknown kind", "\x09x=1", false, {}},
      {"kind zero", std::string(1, '\0') + "x=1", false, {}},
      {"ack too short", Ack(7).substr(0, 4), false, {}},
      {"ack too long", Ack(7) + "x", false, {}},
      {"input without query", "\x02", false, {}},
      {"query with a blank", "\x02x=1 &y=2", false, {}},
      {"query with a control character", "\x03key=\n", false, {}},
      {"query with a high byte", "\x03key=\xc3\xa4", false, {}},
      {"query at its limit", "\x02" + std::string(kMaxInputQueryBytes, 'x'), true,
       TPageMessageKind::Mouse},
      {"query over its limit", "\x02" + std::string(kMaxInputQueryBytes + 1, 'x'), false, {}},
      {"message over its limit", "\x02" + std::string(kMaxPageMessageBytes, 'x'), false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    auto m = ParsePageMessage(c.Bytes);
    ASSERT_EQ(m.has_value(), c.Valid);
    if (!m) continue;
    EXPECT_EQ(m->Kind, c.Kind);
    if (c.Kind == TPageMessageKind::Ack) {
      EXPECT_EQ(m->Serial, 0x01020304u);
    } else {
      EXPECT_EQ(m->Query, c.Bytes.substr(1));
    }
  }
}

TEST(StreamUpdate, WritesRecordsAsDescribed) {
  TUpdateWriter writer(0x01020304, true);
  writer.WindowList("{}");
  writer.Window(0x80000001u, 2);
  writer.Fill(TRect{1, 2, 301, 4}, 10, 20, 30);
  writer.Image(TRect{0x102, 0, 0x103, 9}, TImageFormat::Jpeg, "abc");
  const std::string want =
      std::string("\x01\x04\x03\x02\x01\x01", 6) +              // update, serial, whole
      std::string("\x01\x02\x00\x00\x00{}", 7) +                // window list
      std::string("\x02\x01\x00\x00\x80\x02\x00\x00\x00", 9) +  // window, 2 operations
      std::string("\x03\x01\x00\x02\x00\x2c\x01\x02\x00\x0a\x14\x1e", 12) +  // fill
      std::string(
          "\x04\x02\x01\x00\x00\x01\x00\x09\x00\x03\x03\x00\x00\x00"
          "abc",
          17);  // image
  EXPECT_EQ(writer.Bytes(), want);

  TUpdateWriter empty(2, false);
  EXPECT_EQ(empty.Take(), std::string("\x01\x02\x00\x00\x00\x00", 6));
}

}  // namespace
}  // namespace qv
