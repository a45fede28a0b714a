// The messages of the viewer stream: what the page sends, read strictly, and the updates,
// read back by a reader written here from the format's description (web/STREAM.md).
#include "web/stream_protocol.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "web/stream_deflate.h"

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
  TUpdateWriter writer(true);
  writer.WindowList("{}");
  writer.Window(0x80000001u, 4);
  writer.Fill(TRect{1, 2, 301, 4}, 10, 20, 30);
  writer.Image(TRect{0x102, 0, 0x103, 9}, TImageFormat::Jpeg, "abc");
  writer.Image(TRect{0, 0, 1, 1}, TImageFormat::Rgb, "xyz");
  writer.Image(TRect{0, 0, 1, 1}, TImageFormat::Png, "de");
  const std::string want =
      std::string("\x01\x02\x00\x00\x00{}", 7) +                             // window list
      std::string("\x02\x01\x00\x00\x80\x04\x00\x00\x00", 9) +               // window, 4 operations
      std::string("\x03\x01\x00\x02\x00\x2c\x01\x02\x00\x0a\x14\x1e", 12) +  // fill
      std::string("\x04\x02\x01\x00\x00\x01\x00\x09\x00\x03\x03\x00\x00\x00", 14) +  // JPEG
      std::string("\x04\x00\x00\x00\x00\x01\x00\x01\x00\x05xyz", 13) +               // RGB, inline
      std::string("\x04\x00\x00\x00\x00\x01\x00\x01\x00\x02\x02\x00\x00\x00", 14);   // PNG
  EXPECT_EQ(writer.Records(), want);
  EXPECT_EQ(writer.Files(), "abcde");

  // The message: flags (whole, files), varint lengths, the records deflated in the context
  // without the sync flush's 00 00 ff ff, the files; a second update in the same context.
  TStreamDeflate context;
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string message = writer.Finish(context);
    ASSERT_GE(message.size(), 3u);
    EXPECT_EQ(message[0], '\x03');
    EXPECT_EQ(static_cast<uint8_t>(message[1]), want.size());
    const size_t deflated = static_cast<uint8_t>(message[2]);
    ASSERT_EQ(message.size(), 3 + deflated + 5);
    EXPECT_EQ(message.substr(3 + deflated), "abcde");
    std::string in = message.substr(3, deflated) + std::string("\0\0\xff\xff", 4);
    std::string out(want.size() + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    EXPECT_EQ(out, want);
  }
  inflateEnd(&z);

  TUpdateWriter empty(false);
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.Finish(context), std::string("\x00\x00", 2));
  // A varint of two bytes, no files: no deflated length.
  TUpdateWriter list(false);
  list.WindowList(std::string(200, 'w'));
  const std::string message = list.Finish(context);
  EXPECT_EQ(message.substr(0, 3), std::string("\x00\xcd\x01", 3));  // 205 = 0x4d | 1 << 7
}

TEST(StreamUpdate, PaletteIndexBits) {
  const std::pair<int, int> kCases[] = {{2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}};
  for (const auto& [colours, bits] : kCases) EXPECT_EQ(PaletteBits(colours), bits) << colours;
}

}  // namespace
}  // namespace qv
