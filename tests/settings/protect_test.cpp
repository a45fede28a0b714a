// The protected password: per-user key file, round trip, and values that do not unprotect.

#include "platform/protect/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/settings/temp_dir.h"
#include "tests/settings/user_config.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::TUserConfig;
using test::WriteFileBytes;

class ProtectTest : public testing::Test {
 protected:
  ProtectTest() : FConfig(FDir.File("config")) {}
  TTempDir FDir;
  TUserConfig FConfig;
};

TEST_F(ProtectTest, KeyFileMadeOnFirstUseForTheUserAlone) {
  std::string keyFile = FDir.File("config/quorvel-server/protect.key");
  EXPECT_EQ(ProtectKeyFileName(), keyFile);
  EXPECT_EQ(UnprotectPassword(ProtectPassword("x").substr(0)).value_or(""), "x");
  struct stat st {};
  ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  std::string key = ReadFileBytes(keyFile);
  ProtectPassword("y");
  EXPECT_EQ(ReadFileBytes(keyFile), key) << "the key changed";
}

TEST_F(ProtectTest, UnprotectNeverMakesTheKey) {
  EXPECT_FALSE(UnprotectPassword("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").has_value());
  EXPECT_FALSE(std::filesystem::exists(FDir.File("config")));
}

TEST_F(ProtectTest, RoundTripAndFreshNonce) {
  for (std::string pw : {"a", "pass word", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\x91", "=="}) {
    std::string p1 = ProtectPassword(pw);
    std::string p2 = ProtectPassword(pw);
    EXPECT_NE(p1, p2) << "same nonce twice";
    EXPECT_EQ(p1.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(p1.size() % 4, 0u);
    EXPECT_EQ(UnprotectPassword(p1), pw);
  }
}

TEST_F(ProtectTest, ValuesThatDoNotUnprotect) {
  std::string good = ProtectPassword("secret");
  std::string flipped = good;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  for (const std::string& bad :
       {std::string(""), std::string("secret"), std::string("c2VjcmV0"), flipped,
        good.substr(0, good.size() - 4), good + "AAAA", " " + good, std::string("====")}) {
    EXPECT_FALSE(UnprotectPassword(bad).has_value()) << bad;
  }
}

TEST_F(ProtectTest, AnotherUsersKeyDoesNotUnprotect) {
  std::string mine = ProtectPassword("secret");
  FConfig.Use(FDir.File("other"));
  ProtectPassword("theirs");
  EXPECT_FALSE(UnprotectPassword(mine).has_value());
}

TEST_F(ProtectTest, KeyThatIsNotOursIsRefused) {
  std::string keyFile = ProtectKeyFileName();
  std::filesystem::create_directories(std::filesystem::path(keyFile).parent_path());
  WriteFileBytes(keyFile, "short");
  EXPECT_THROW(ProtectPassword("x"), EProtectError);
  if (geteuid() == 0) {
    // Somebody else's key could be known to them.
    WriteFileBytes(keyFile, std::string(32, 'k'));
    ASSERT_EQ(chown(keyFile.c_str(), 65534, 65534), 0);
    EXPECT_THROW(ProtectPassword("x"), EProtectError);
  }
}

}  // namespace
}  // namespace qv
