// The copy record of a stream update, byte by byte as web/STREAM.md describes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/stream_protocol.h"

namespace qv {
namespace {

std::string Le16(int32_t AValue) {
  const auto v = static_cast<uint16_t>(AValue);
  return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

std::string Le32(uint32_t AValue) {
  return Le16(int32_t(AValue & 0xffff)) + Le16(int32_t(AValue >> 16));
}

TEST(StreamCopy, CopiesAreOneWindowRecordInOrder) {
  TUpdateWriter writer(false);
  writer.Copies(0x01020304u, {TScrollMove{{0, 13, 640, 390}, -13}, TScrollMove{{5, 0, 9, 4}, 300}});
  const std::string expected = "\x02" + Le32(0x01020304u) + Le32(2) +                      //
                               "\x05" + Le16(0) + Le16(13) + Le16(640) + Le16(377) +       //
                               Le16(0) + Le16(-13) +                                       //
                               "\x05" + Le16(5) + Le16(0) + Le16(4) + Le16(4) + Le16(0) +  //
                               Le16(300);
  EXPECT_EQ(writer.Records(), expected);
}

TEST(StreamCopy, NothingForNoCopiesAndNoneOutsideTheFormat) {
  TUpdateWriter writer(false);
  writer.Copies(9, {});
  EXPECT_TRUE(writer.Empty());
  const std::vector<TScrollMove> bad[] = {
      {TScrollMove{{0, 0, 70000, 10}, 5}},           // wider than a u16
      {TScrollMove{{0, 60000, 10, 65000}, 600}},     // the destination beyond 65535
      {TScrollMove{{0, 40000, 10, 40010}, -40000}},  // a shift beyond an i16
  };
  for (const auto& copies : bad) EXPECT_THROW(writer.Copies(9, copies), EStreamUpdate);
}

}  // namespace
}  // namespace qv
