#include "web/auth/ntlm_crypto.h"

#include <gtest/gtest.h>

#include "platform/text/utf16.h"
#include "web/auth/utf16_text.h"

namespace qv::ntlm {
namespace {

std::string Bytes(std::initializer_list<int> A) {
  std::string out;
  for (int b : A) out += static_cast<char>(b);
  return out;
}

// MS-NLMP 4.2.4: NTLMv2 authentication of User in Domain with password "Password".
class NtlmV2Vectors : public ::testing::Test {
 protected:
  std::string serverChallenge = Bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef});
  std::string Blob() {
    std::string blob = Bytes({0x01, 0x01, 0, 0, 0, 0, 0, 0});
    blob.append(8, '\0');    // time stamp
    blob.append(8, '\xaa');  // client challenge
    blob.append(4, '\0');
    // MsvAvNbDomainName "Domain", MsvAvNbComputerName "Server", MsvAvEOL
    blob += Bytes({0x02, 0x00, 0x0c, 0x00}) + Utf16LeBytes(u"Domain");
    blob += Bytes({0x01, 0x00, 0x0c, 0x00}) + Utf16LeBytes(u"Server");
    blob.append(4, '\0');
    blob.append(4, '\0');
    return blob;
  }
  TBytes ResponseKey() { return NtowfV2(NtHash("Password"), u"User", u"Domain"); }
};

TEST_F(NtlmV2Vectors, NtHashAndNtowfV2) {
  EXPECT_EQ(auth::ToHex(NtHash("Password")), "a4f49c406510bdcab6824ee7c30fd852");
  EXPECT_EQ(auth::ToHex(ResponseKey()), "0c868a403bfd7a93a3001ef22ef02e3f");
  // The user name is upper-cased, the domain is not.
  EXPECT_EQ(NtowfV2(NtHash("Password"), u"user", u"Domain"), ResponseKey());
  EXPECT_NE(NtowfV2(NtHash("Password"), u"User", u"DOMAIN"), ResponseKey());
}

TEST_F(NtlmV2Vectors, ProofAndSessionKeys) {
  TBytes key = ResponseKey();
  TBytes proof = auth::HmacMd5(key, serverChallenge + Blob());
  EXPECT_EQ(auth::ToHex(proof), "68cd0ab851e51c96aabc927bebef6a1c");
  std::string response = std::string(auth::AsText(proof)) + Blob();

  auto baseKey = VerifyNtlmV2(key, serverChallenge, response);
  ASSERT_TRUE(baseKey);
  EXPECT_EQ(auth::ToHex(*baseKey), "8de40ccadbc14a82f15cb0ad0de95ca3");

  // The random session key 0x55... arrives RC4-encrypted with the key exchange key.
  std::string encrypted = Bytes({0xc5, 0xda, 0xd2, 0x54, 0x4f, 0xc9, 0x79, 0x90, 0x94, 0xce, 0x1c,
                                 0xe9, 0x0b, 0xc9, 0xd0, 0x3e});
  EXPECT_EQ(ExportedSessionKey(*baseKey, encrypted, true), TBytes(16, 0x55));
  EXPECT_EQ(ExportedSessionKey(*baseKey, encrypted, false), *baseKey);
}

TEST_F(NtlmV2Vectors, AnyChangeFailsTheProof) {
  TBytes key = ResponseKey();
  std::string response =
      std::string(auth::AsText(auth::HmacMd5(key, serverChallenge + Blob()))) + Blob();
  std::string otherChallenge = serverChallenge;
  otherChallenge[7] ^= 1;
  EXPECT_FALSE(VerifyNtlmV2(key, otherChallenge, response));
  std::string altered = response;
  altered[40] ^= 1;  // inside the client challenge
  EXPECT_FALSE(VerifyNtlmV2(key, serverChallenge, altered));
  EXPECT_FALSE(
      VerifyNtlmV2(NtowfV2(NtHash("password"), u"User", u"Domain"), serverChallenge, response));
  EXPECT_FALSE(VerifyNtlmV2(key, serverChallenge, response.substr(0, 24)));  // NTLMv1 size
}

}  // namespace
}  // namespace qv::ntlm
