#include "platform/text/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Bit-by-bit encoder, obviously right, to compare the fast one against.
std::string ReferenceBase64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t bits = 0;
  uint32_t acc = 0;
  for (unsigned char c : in) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += abc[(acc >> bits) & 63];
    }
  }
  if (bits > 0) out += abc[(acc << (6 - bits)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 151 + 7) & 0xFF);
  return s;
}

TEST(Base64Encode, KnownVectors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xff\xfe\xfd", "//79"},
               {"\xfb\xef", "++8="}};
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

TEST(Base64Encode, LengthsAndPadding) {
  const struct {
    size_t n;
    size_t chars;
    const char* tail;
  } cases[] = {{0, 0, ""},     {1, 4, "=="},     {2, 4, "="},     {3, 4, ""},
               {510, 680, ""}, {511, 684, "=="}, {512, 684, "="}, {1021, 1364, "=="}};
  for (const auto& c : cases) {
    const std::string in = Bytes(c.n);
    const std::string out = Base64Encode(in);
    EXPECT_EQ(out.size(), c.chars) << c.n;
    const std::string tail = c.tail;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.n;
    EXPECT_EQ(out.find('=') == std::string::npos ? out.size() : out.find('='),
              out.size() - tail.size())
        << c.n;
    EXPECT_EQ(out, ReferenceBase64(in)) << c.n;
    EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(Base64Encode, EveryByteValueAtEveryOffset) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t skip = 0; skip < 6; ++skip) {
    const std::string in = all.substr(skip);
    EXPECT_EQ(Base64Encode(in), ReferenceBase64(in)) << skip;
  }
}

TEST(AppendBase64, KeepsWhatIsThere) {
  std::string out = "data:image/png;base64,";
  AppendBase64(out, "foobar");
  EXPECT_EQ(out, "data:image/png;base64,Zm9vYmFy");
}

}  // namespace
}  // namespace qv
