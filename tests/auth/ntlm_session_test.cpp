#include "web/auth/ntlm_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "tests/auth/ntlm_test_client.h"

namespace qv {
namespace {

class NtlmSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    userFile = ::testing::TempDir() + "/qv-ntlm-session-users";
    std::ofstream(userFile) << "WORKGROUP:alice:Wonder1and\n";
  }
  void TearDown() override { std::remove(userFile.c_str()); }

  // A fresh handshake up to the AUTHENTICATE the client would send.
  std::string Authenticate(const test::TNtlmClientOptions& AOptions = {}) {
    std::string negotiate = test::NtlmNegotiate();
    TNtlmStep c = session.Accept(negotiate, userFile, accounts);
    EXPECT_EQ(c.Kind, TNtlmStep::TKind::Challenge);
    return test::NtlmAuthenticate(negotiate, c.Challenge, AOptions);
  }

  std::string userFile;
  TNtlmAccounts accounts;
  TNtlmSession session;
};

TEST_F(NtlmSessionTest, ANewNegotiateStartsAnotherHandshake) {
  std::string earlier = Authenticate();
  Authenticate();  // another NEGOTIATE: the server challenge `earlier` answers is gone
  EXPECT_EQ(session.Accept(earlier, userFile, accounts).Kind, TNtlmStep::TKind::Refused);
  EXPECT_EQ(session.Accept(Authenticate(), userFile, accounts).Kind, TNtlmStep::TKind::Accepted);
}

// Every byte of the message is covered by the NT proof or the MIC, so no change to it may
// pass; and no change, however wild, may read outside the message.
TEST_F(NtlmSessionTest, NoAlteredMessagePasses) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 1500; ++round) {
    std::string good = Authenticate();
    std::string m = good;
    switch (round % 3) {
      case 0:  // one byte anywhere
        m[random() % m.size()] ^= static_cast<char>(1 + random() % 255);
        break;
      case 1: {  // a security buffer field pointed somewhere else
        size_t field = 12 + 8 * (random() % 6) + (random() % 2 ? 0 : 4);
        uint32_t v = static_cast<uint32_t>(random());
        if (random() % 2) v %= m.size() + 2;
        for (int i = 0; i < (field % 8 == 4 ? 4 : 2); ++i)
          m[field + i] = static_cast<char>(v >> (8 * i));
        break;
      }
      default:  // cut short or padded
        m = random() % 2 ? m.substr(0, random() % m.size())
                         : m + std::string(1 + random() % 9, 'x');
        break;
    }
    if (m == good) continue;
    EXPECT_NE(session.Accept(m, userFile, accounts).Kind, TNtlmStep::TKind::Accepted)
        << "round " << round;
  }
}

}  // namespace
}  // namespace qv
