// The profile-string rules of the settings file's INI form, as tables of file contents.

#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "tests/settings/temp_dir.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;

std::string Utf16Le(const std::string& AAscii) {
  std::string out = "\xFF\xFE";
  for (char c : AAscii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

struct TReadCase {
  const char* Name;
  std::optional<std::string> Content;  // nothing: no file at all
  std::string Key;
  std::string Expected;  // the default is "<default>"
};

// Test names show the case, not its bytes.
void PrintTo(const TReadCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class IniReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(IniReadTest, ReadsValue) {
  TTempDir dir;
  const TReadCase& c = GetParam();
  std::string file = dir.File("s.ini");
  if (c.Content) WriteFileBytes(file, *c.Content);
  EXPECT_EQ(TIniFile(file).ReadString("Data", c.Key, "<default>"), c.Expected);
  if (!c.Content) {
    EXPECT_FALSE(std::filesystem::exists(file)) << "reading created the file";
  }
}

const std::string kLong(3000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    testing::Values(
        TReadCase{"NoFile", std::nullopt, "User", "<default>"},
        TReadCase{"Plain", "[Data]\nUser=bob\n", "User", "bob"},
        TReadCase{"NamesIgnoreCase", "[dATA]\nuSER=bob\n", "User", "bob"},
        TReadCase{"MissingKey", "[Data]\nPort=1\n", "User", "<default>"},
        TReadCase{"MissingSection", "[Other]\nUser=bob\n", "User", "<default>"},
        TReadCase{"OtherSectionFirst", "[Other]\nUser=x\n[Data]\nUser=bob\n", "User", "bob"},
        TReadCase{"FirstKeyWins", "[Data]\nUser=first\nUser=second\n", "User", "first"},
        TReadCase{"FirstSectionWins", "[Data]\nUser=a\n[Data]\nUser=b\n", "User", "a"},
        TReadCase{"BlanksDropped", "[Data]\n  User  =  bob \t\n", "User", "bob"},
        TReadCase{"DoubleQuotesDropped", "[Data]\nUser=\" bob \"\n", "User", " bob "},
        TReadCase{"SingleQuotesDropped", "[Data]\nUser='bob'\n", "User", "bob"},
        TReadCase{"OnlyOnePairDropped", "[Data]\nUser=\"\"bob\"\"\n", "User", "\"bob\""},
        TReadCase{"UnpairedQuoteKept", "[Data]\nUser=\"bob\n", "User", "\"bob"},
        TReadCase{"EmptyValue", "[Data]\nUser=\n", "User", ""},
        TReadCase{"EqualsInValue", "[Data]\nUser=a=b\n", "User", "a=b"},
        TReadCase{"LineWithoutEqualsSkipped", "[Data]\nUser\nUser=bob\n", "User", "bob"},
        TReadCase{"CrLf", "[Data]\r\nUser=bob\r\n", "User", "bob"},
        TReadCase{"NoFinalLineEnd", "[Data]\nUser=bob", "User", "bob"},
        TReadCase{"Utf8Bom",
                  "\xEF\xBB\xBF[Data]\nUser=b\xC3\xB6"
                  "b\n",
                  "User",
                  "b\xC3\xB6"
                  "b"},
        TReadCase{"Utf16", Utf16Le("[Data]\r\nUser=bob\r\n"), "User", "bob"},
        TReadCase{"At most 2047 characters", "[Data]\nUser=" + kLong + "\n", "User",
                  std::string(2047, 'a')},
        TReadCase{"2047 characters, not bytes",
                  "[Data]\nUser=" + std::string(2046, 'a') + "\xC3\xA9\xC3\xA9\n", "User",
                  std::string(2046, 'a') + "\xC3\xA9"}),
    [](const auto& AInfo) {
      std::string name;
      for (char c : std::string(AInfo.param.Name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

TEST(IniInteger, ReadingRules) {
  struct TCase {
    const char* Text;
    std::optional<int32_t> Value;
  } cases[] = {
      {"0", 0},
      {"2", 2},
      {"-5", -5},
      {"+7", 7},
      {"0x10", 16},
      {"0X1f", 31},
      {"$10", 16},
      {"x10", 16},
      {"0xFFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"0x100000000", std::nullopt},
      {"true", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"1 2", std::nullopt},
      {"12abc", std::nullopt},
  };
  for (const auto& c : cases) {
    int32_t value = 12345;
    bool ok = ParseIniInteger(c.Text, value);
    EXPECT_EQ(ok, c.Value.has_value()) << c.Text;
    if (ok && c.Value) {
      EXPECT_EQ(value, *c.Value) << c.Text;
    }
  }
}

TEST(IniInteger, FallsBackToDefault) {
  TTempDir dir;
  std::string file = dir.File("s.ini");
  WriteFileBytes(file, "[Data]\nA=0x10\nB=true\nC=\" 3 \"\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger("Data", "A", 9), 16);
  EXPECT_EQ(ini.ReadInteger("Data", "B", 9), 9);
  EXPECT_EQ(ini.ReadInteger("Data", "C", 9), 9);  // the blanks inside the quotes stay
  EXPECT_EQ(ini.ReadInteger("Data", "Missing", 9), 9);
}

struct TWriteCase {
  const char* Name;
  std::optional<std::string> Before;
  std::vector<std::pair<std::string, std::string>> Writes;  // section "Data"
  std::string After;
};

// Test names show the case, not its bytes.
void PrintTo(const TWriteCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class IniWriteTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(IniWriteTest, WritesFile) {
  TTempDir dir;
  const TWriteCase& c = GetParam();
  std::string file = dir.File("s.ini");
  if (c.Before) WriteFileBytes(file, *c.Before);
  TIniFile ini(file);
  for (const auto& [key, value] : c.Writes) ini.WriteString("Data", key, value);
  EXPECT_EQ(ReadFileBytes(file), c.After);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    testing::Values(
        TWriteCase{"NewFileKeepsOrderOfWrites",
                   std::nullopt,
                   {{"User", "test"},
                    {"Password", ""},
                    {"Authentication", "None"},
                    {"Port", "80"},
                    {"AutoStart", "0"}},
                   "[Data]\nUser=test\nPassword=\nAuthentication=None\nPort=80\nAutoStart=0\n"},
        TWriteCase{"ReplacesInPlaceAndKeepsUnknownLines",
                   "; my notes\n[Data]\nAutoStart=1\nNtlmUserFile=/etc/u\nuser = old\n",
                   {{"User", "new"}, {"AutoStart", "0"}},
                   "; my notes\n[Data]\nAutoStart=0\nNtlmUserFile=/etc/u\nUser=new\n"},
        TWriteCase{"NewKeyAtEndOfItsSection",
                   "[Data]\nUser=a\n\n[Other]\nX=1\n",
                   {{"Port", "8080"}},
                   "[Data]\nUser=a\nPort=8080\n\n[Other]\nX=1\n"},
        TWriteCase{"MissingSectionAppended",
                   "[Other]\nX=1",
                   {{"Port", "8080"}},
                   "[Other]\nX=1\n[Data]\nPort=8080\n"},
        TWriteCase{"CrLfKept",
                   "[Data]\r\nUser=a\r\n",
                   {{"User", "b"}, {"Port", "1"}},
                   "[Data]\r\nUser=b\r\nPort=1\r\n"},
        TWriteCase{"Utf16Kept",
                   Utf16Le("[Data]\r\nUser=a\r\n"),
                   {{"User", "b"}},
                   Utf16Le("[Data]\r\nUser=b\r\n")},
        TWriteCase{"Utf8BomKept",
                   "\xEF\xBB\xBF[Data]\nUser=a\n",
                   {{"User", "b"}},
                   "\xEF\xBB\xBF[Data]\nUser=b\n"},
        TWriteCase{"ValueWrittenAsGiven",
                   std::nullopt,
                   {{"User", "  spaced  "}},
                   "[Data]\nUser=  spaced  \n"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(IniWrite, NewFileOnlyForItsOwner) {
  TTempDir dir;
  std::string file = dir.File("s.ini");
  TIniFile(file).WriteString("Data", "User", "a");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(IniWrite, RefusedWriteRaisesWithPath) {
  TTempDir dir;
  WriteFileBytes(dir.File("plain"), "x");
  // A folder that cannot exist: the path goes through a regular file.
  std::string file = dir.File("plain/s.ini");
  try {
    TIniFile(file).WriteString("Data", "User", "a");
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.ClassName(), "EIniFileException");
    EXPECT_EQ(e.Message(), "Unable to write to " + file);
  }
}

TEST(IniWrite, ReadsTheFileAfreshAtEveryWrite) {
  TTempDir dir;
  std::string file = dir.File("s.ini");
  TIniFile ini(file);
  ini.WriteString("Data", "User", "a");
  // Another program writes in between; its key survives ours.
  WriteFileBytes(file, ReadFileBytes(file) + "Port=9\n");
  ini.WriteString("Data", "User", "b");
  EXPECT_EQ(ReadFileBytes(file), "[Data]\nUser=b\nPort=9\n");
}

}  // namespace
}  // namespace qv
