#include "web/auth/ntlm_messages.h"

#include <gtest/gtest.h>

#include "platform/text/utf16.h"
#include "tests/auth/ntlm_test_client.h"
#include "web/auth/utf16_text.h"

namespace qv::ntlm {
namespace {

uint32_t Get32(const std::string& A, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(A[at + i]);
  return v;
}
void Set32(std::string& A, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) A[at + i] = static_cast<char>(v >> (8 * i));
}
void Set16(std::string& A, size_t at, uint16_t v) {
  A[at] = static_cast<char>(v & 0xFF);
  A[at + 1] = static_cast<char>(v >> 8);
}

TChallenge Challenge(uint32_t AClientFlags) {
  TChallengeInput in;
  in.ClientFlags = AClientFlags;
  in.ServerChallenge = "\x01\x02\x03\x04\x05\x06\x07\x08";
  in.ComputerName = u"QVHOST";
  in.DnsName = u"qvhost.example";
  in.FileTime = 0x01d0000000000000ULL;
  return BuildChallenge(in);
}

TEST(NtlmChallenge, EchoesWhatTheClientAskedAndCarriesTargetInfo) {
  uint32_t asked = Get32(test::NtlmNegotiate(), 12);
  TChallenge c = Challenge(asked);
  EXPECT_EQ(MessageType(c.Message), 2u);
  EXPECT_EQ(Get32(c.Message, 20), c.Flags);
  EXPECT_EQ(c.Message.substr(24, 8), "\x01\x02\x03\x04\x05\x06\x07\x08");
  for (uint32_t f : {kUnicode, kNtlm, kTargetInfo, kExtendedSessionSecurity, kAlwaysSign, k128,
                     kKeyExchange, kRequestTarget})
    EXPECT_TRUE(c.Flags & f) << std::hex << f;
  EXPECT_FALSE(c.Flags & kOem);
  uint16_t targetLen = static_cast<uint16_t>(Get32(c.Message, 12) & 0xFFFF);
  EXPECT_EQ(c.Message.substr(Get32(c.Message, 16), targetLen), Utf16LeBytes(u"QVHOST"));
  std::string info = c.Message.substr(Get32(c.Message, 44), Get32(c.Message, 40) & 0xFFFF);
  EXPECT_NE(info.find(Utf16LeBytes(u"qvhost.example")), std::string::npos);
  EXPECT_EQ(info.substr(info.size() - 4), std::string(4, '\0'));  // ends with MsvAvEOL
  EXPECT_EQ(c.Message.size(), Get32(c.Message, 44) + info.size());

  TChallenge oem = Challenge(kOem | kNtlm);
  EXPECT_TRUE(oem.Flags & kOem);
  EXPECT_FALSE(oem.Flags & (kUnicode | kKeyExchange));
}

TEST(NtlmNegotiate, ReadsFlagsOfANegotiateOnly) {
  EXPECT_TRUE(ParseNegotiateFlags(test::NtlmNegotiate()));
  EXPECT_FALSE(ParseNegotiateFlags(test::NtlmNegotiate().substr(0, 15)));
  EXPECT_FALSE(ParseNegotiateFlags(Challenge(kUnicode).Message));
  EXPECT_EQ(MessageType("NTLMSSP"), 0u);
  EXPECT_EQ(MessageType(std::string("NTLMSSQ\0\1\0\0\0", 12)), 0u);
  EXPECT_EQ(MessageType(std::string("NTLMSSP\0\4\0\0\0", 12)), 0u);
}

class NtlmAuthenticateParse : public ::testing::Test {
 protected:
  std::string negotiate = test::NtlmNegotiate();
  TChallenge challenge = Challenge(Get32(negotiate, 12));
  std::string Make(const test::TNtlmClientOptions& AOptions) {
    return test::NtlmAuthenticate(negotiate, challenge.Message, AOptions);
  }
};

TEST_F(NtlmAuthenticateParse, ReadsBothLayouts) {
  for (bool mic : {true, false}) {
    test::TNtlmClientOptions o;
    o.Mic = mic;
    o.User = "bj\xc3\xb6rn";  // björn
    auto m = ParseAuthenticate(Make(o), true);
    ASSERT_TRUE(m) << mic;
    EXPECT_EQ(m->User, u"bj\u00f6rn");
    EXPECT_EQ(m->Domain, u"WORKGROUP");
    EXPECT_EQ(m->Workstation, u"TESTBOX");
    EXPECT_EQ(m->LmResponse, std::string(24, '\0'));
    EXPECT_GT(m->NtResponse.size(), 24u);
    EXPECT_EQ(m->EncryptedSessionKey.size(), 16u);
    EXPECT_EQ(m->HasMic, mic);
    EXPECT_EQ(m->Mic.size(), mic ? 16u : 0u);
  }
}

TEST_F(NtlmAuthenticateParse, RefusesBuffersOutsideTheMessage) {
  const std::string good = Make({});
  const uint32_t n = static_cast<uint32_t>(good.size());
  struct TCase {
    const char* What;
    size_t At;  // a security buffer field
    uint16_t Len;
    uint32_t Off;
  } cases[] = {
      {"user past the end", 36, 2, n},         {"user one byte over", 36, 3, n - 2},
      {"offset far out", 20, 16, 0xFFFFFFF0u}, {"length wraps the offset", 28, 0xFFFF, n - 1},
      {"user inside the header", 36, 4, 8},    {"odd Unicode length", 36, 3, 88},
  };
  for (const auto& c : cases) {
    std::string m = good;
    Set16(m, c.At, c.Len);
    Set16(m, c.At + 2, c.Len);
    Set32(m, c.At + 4, c.Off);
    EXPECT_FALSE(ParseAuthenticate(m, true)) << c.What;
  }
  // An empty buffer may point anywhere inside the message, even exactly at its end.
  std::string m = good;
  Set16(m, 44, 0);
  Set32(m, 48, n);
  EXPECT_TRUE(ParseAuthenticate(m, true));
}

TEST_F(NtlmAuthenticateParse, EveryTruncationIsRefused) {
  const std::string good = Make({});
  for (size_t len = 0; len < good.size(); ++len)
    EXPECT_FALSE(ParseAuthenticate(good.substr(0, len), true)) << len;
}

TEST_F(NtlmAuthenticateParse, AMicWithoutRoomForItIsMalformed) {
  // The blob announces a MIC, but the payload starts at 64 where the MIC would be.
  test::TNtlmClientOptions o;
  o.Mic = false;
  std::string noMic = Make(o);
  auto parsed = ParseAuthenticate(noMic, true);
  ASSERT_TRUE(parsed);
  o.Mic = true;
  std::string withMic = Make(o);
  auto full = ParseAuthenticate(withMic, true);
  ASSERT_TRUE(full);
  // Put the MIC-announcing NT response into the 64-layout message.
  std::string m = noMic.substr(0, 64);
  std::string payload;
  auto put = [&](size_t at, const std::string& v) {
    Set16(m, at, static_cast<uint16_t>(v.size()));
    Set16(m, at + 2, static_cast<uint16_t>(v.size()));
    Set32(m, at + 4, static_cast<uint32_t>(64 + payload.size()));
    payload += v;
  };
  put(12, full->LmResponse);
  put(20, full->NtResponse);
  put(28, Utf16LeBytes(full->Domain));
  put(36, Utf16LeBytes(full->User));
  put(44, Utf16LeBytes(full->Workstation));
  put(52, full->EncryptedSessionKey);
  EXPECT_FALSE(ParseAuthenticate(m + payload, true));
}

TEST_F(NtlmAuthenticateParse, StringsFollowTheCharacterSetOfTheChallenge) {
  auto m = ParseAuthenticate(Make({}), false);  // read as OEM: every byte one character
  ASSERT_TRUE(m);
  EXPECT_EQ(m->User, std::u16string(u"a\0l\0i\0c\0e\0", 10));
}

TEST(NtlmAvPairs, FindsPairsAndStopsAtMalformedLists) {
  std::string response(16 + 28, '\0');
  response += std::string("\x06\x00\x04\x00\x02\x00\x00\x00", 8);
  response += std::string("\x00\x00\x00\x00", 4);
  EXPECT_EQ(FindAvPair(response, kAvFlags), std::string("\x02\x00\x00\x00", 4));
  EXPECT_FALSE(FindAvPair(response, kAvTimestamp));
  std::string broken = response.substr(0, 16 + 28) + std::string("\x06\x00\x40\x00\x02", 5);
  EXPECT_FALSE(FindAvPair(broken, kAvFlags));
  EXPECT_FALSE(FindAvPair("short", kAvFlags));
}

}  // namespace
}  // namespace qv::ntlm
