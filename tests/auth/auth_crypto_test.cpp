#include "web/auth/auth_crypto.h"

#include <gtest/gtest.h>

#include "platform/text/base64.h"

namespace qv::auth {
namespace {

TEST(AuthCrypto, HashesMatchTheirPublishedVectors) {
  // RFC 1320 and RFC 1321 test suites.
  EXPECT_EQ(ToHex(Md4("")), "31d6cfe0d16ae931b73c59d7e0c089c0");
  EXPECT_EQ(ToHex(Md4("message digest")), "d9130a8164549fe818874806e1c7014b");
  EXPECT_EQ(ToHex(Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ToHex(Md5("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
  // RFC 2104 test case 2, RFC 4231 test case 2.
  TBytes jefe{'J', 'e', 'f', 'e'};
  EXPECT_EQ(ToHex(HmacMd5(jefe, "what do ya want for nothing?")),
            "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(ToHex(HmacSha256(jefe, "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(AuthCrypto, Rc4MatchesItsVector) {
  // RFC 6229, 40-bit key 0102030405, first 16 bytes of key stream.
  TBytes key{1, 2, 3, 4, 5};
  EXPECT_EQ(ToHex(Rc4(key, TBytes(16, 0))), "b2396305f03dc027ccc3524a0a1118a8");
}

TEST(AuthCrypto, RandomBytesDiffer) {
  EXPECT_EQ(RandomBytes(16).size(), 16u);
  EXPECT_NE(RandomBytes(16), RandomBytes(16));
}

TEST(AuthCrypto, ConstantTimeEqualNeedsSameLengthAndBytes) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotBase64) {
  // RFC 4648 section 10.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(Base64Encode(plain), coded);
    EXPECT_EQ(Base64Decode(coded), plain);
  }
  EXPECT_EQ(Base64Decode("/wA="), std::string("\xff\x00", 2));
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm 9v", "=Zg="})
    EXPECT_FALSE(Base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace qv::auth
