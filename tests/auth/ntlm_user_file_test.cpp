#include "web/auth/ntlm_user_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "web/auth/ntlm_crypto.h"

namespace qv::ntlm {
namespace {

TEST(NtlmUserFile, ReadsBothLineForms) {
  struct TCase {
    const char* Line;
    bool Read;
    std::u16string Domain;
    bool AnyDomain;
    std::u16string User;
    std::string Password;  // whose NT hash the entry must hold
  } cases[] = {
      {"WORKGROUP:alice:Wonder1and", true, u"WORKGROUP", false, u"alice", "Wonder1and"},
      {"WORKGROUP:alice:pass:with:colons\r", true, u"WORKGROUP", false, u"alice",
       "pass:with:colons"},
      {":bob:", true, u"", false, u"bob", ""},
      {"bob:1000:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:A4F49C406510BDCAB6824EE7C30FD852:[U          ]:"
       "LCT-5F5B3C2A:",
       true, u"", true, u"bob", "Password"},
      {"off:1001:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:A4F49C406510BDCAB6824EE7C30FD852:[DU         ]:"
       "LCT-5F5B3C2A:",
       false, u"", false, u"", ""},
      {"nopw:1002:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:[U          ]:"
       "LCT-5F5B3C2A:",
       false, u"", false, u"", ""},
      {"# a comment", false, u"", false, u"", ""},
      {"", false, u"", false, u"", ""},
      {"only:two", false, u"", false, u"", ""},
      {"DOM::password", false, u"", false, u"", ""},
  };
  for (const auto& c : cases) {
    auto e = ParseUserFileLine(c.Line);
    ASSERT_EQ(e.has_value(), c.Read) << c.Line;
    if (!e) continue;
    EXPECT_EQ(e->Domain, c.Domain) << c.Line;
    EXPECT_EQ(e->AnyDomain, c.AnyDomain) << c.Line;
    EXPECT_EQ(e->User, c.User) << c.Line;
    EXPECT_EQ(e->NtHash, NtHash(c.Password)) << c.Line;
  }
}

TEST(NtlmUserFile, MatchesUserAndDomainIgnoringCase) {
  std::vector<TUserFileEntry> entries = {*ParseUserFileLine("WORKGROUP:alice:a"),
                                         *ParseUserFileLine("OTHER:alice:b"),
                                         *ParseUserFileLine("WORKGROUP:carol:c")};
  auto count = [&](std::u16string AUser, std::u16string ADomain) {
    TNtlmLogon logon;
    logon.User = AUser;
    logon.Domain = ADomain;
    return MatchingEntries(entries, logon).size();
  };
  EXPECT_EQ(count(u"ALICE", u"workgroup"), 1u);
  EXPECT_EQ(count(u"alice", u""), 2u);  // no domain sent: every domain of that user
  EXPECT_EQ(count(u"alice", u"ELSEWHERE"), 0u);
  EXPECT_EQ(count(u"dave", u""), 0u);
}

TEST(NtlmUserFile, ReadsAFileAndReportsAMissingOne) {
  std::string path = ::testing::TempDir() + "/qv-ntlm-users.txt";
  {
    std::ofstream out(path);
    out << "# accounts\nWORKGROUP:alice:Wonder1and\n\nWORKGROUP:bob:x\n";
  }
  auto entries = ReadUserFile(path);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u);
  std::remove(path.c_str());
  EXPECT_FALSE(ReadUserFile(path));
}

}  // namespace
}  // namespace qv::ntlm
