// The text rules of the routing: query lists, integers, percent-decoding, /img parameters.
#include <gtest/gtest.h>

#include "web/ascii_text.h"
#include "web/integer_text.h"
#include "web/percent_decode.h"
#include "web/query_list.h"

namespace qv {
namespace {

TEST(QueryList, CutsItemsAsTheRoutingReadsThem) {
  struct TCase {
    const char* Params;
    std::vector<std::string> Items;
  };
  const TCase cases[] = {
      {"", {}},
      {"canvas=false&png=true", {"canvas=false", "png=true"}},
      {"x=5 y=6", {"x=5", "y=6"}},
      {"  \t x=5", {"x=5"}},
      {"a=1&", {"a=1", ""}},
      {"a=1 & b=2", {"a=1", "b=2"}},
      {"\"a=b c\"&d", {"a=b c", "d"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"unclosed & x", {"unclosed & x"}},
      {"quality= 40", {"quality=", "40"}},
      {"&&a", {"", "", "a"}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TQueryList(c.Params).Items(), c.Items) << c.Params;
  }
}

TEST(QueryList, ValueOfFirstMatchingItemIgnoringCase) {
  struct TCase {
    const char* Params;
    const char* Key;
    const char* Value;
  };
  const TCase cases[] = {
      {"canvas=false&png=true", "canvas", "false"},
      {"Canvas=false", "canvas", "false"},
      {"canvas=false&canvas=true", "canvas", "false"},
      {"canvas=%66alse", "canvas", "%66alse"},
      {"x=a+b", "x", "a+b"},
      {"canvas&canvas=1", "canvas", "1"},  // an item without "=" never matches
      {"png=", "png", ""},
      {"a=b=c", "a", "b=c"},
      {"other=1", "canvas", ""},
      {"\xC4=1", "\xE4", ""},  // only A to Z fold
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TQueryList(c.Params).Value(c.Key), c.Value) << c.Params << " " << c.Key;
  }
}

TEST(ReadInteger, DecimalAndHexadecimalForms) {
  struct TCase {
    const char* Text;
    std::optional<int32_t> Value;
  };
  const TCase cases[] = {
      {"50", 50},
      {"  7", 7},
      {"+7", 7},
      {"-1", -1},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$FF", 255},
      {"x10", 16},
      {"X10", 16},
      {"$FFFFFFFF", -1},
      {"-$1", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"7 ", std::nullopt},
      {"+-1", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0000000000000000012", 12},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReadInteger(c.Text), c.Value) << "'" << c.Text << "'";
}

TEST(PercentDecode, BytesUtf8OrLatin1) {
  struct TCase {
    const char* Text;
    const char* Decoded;
  };
  const TCase cases[] = {
      {"a%20b", "a b"},    {"a+b", "a b"},
      {"%6a%6A", "jj"},    {"%C3%A4", "\xC3\xA4"},  // valid UTF-8 stays
      {"%E4", "\xC3\xA4"},                          // Latin-1 becomes UTF-8
      {"%zz%4", "%zz%4"},                           // incomplete escapes stay as they are
      {"%", "%"},          {"%ED%A0%80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate is not UTF-8
  };
  for (const TCase& c : cases) EXPECT_EQ(PercentDecode(c.Text), c.Decoded) << c.Text;
}

TEST(UrlParamValue, FirstPairByNameDecoded) {
  EXPECT_EQ(UrlParamValue("id=007-1-0-0-5-5", "id"), "007-1-0-0-5-5");
  EXPECT_EQ(UrlParamValue("ID=abc", "id"), "abc");
  EXPECT_EQ(UrlParamValue("x=1&id=a%2Db&id=c", "id"), "a-b");
  EXPECT_EQ(UrlParamValue("id", "id"), "");
  EXPECT_EQ(UrlParamValue("", "id"), "");
  EXPECT_EQ(UrlParamValue("idx=1", "id"), "");
  EXPECT_EQ(UrlParamValue("id=a b", "id"), "a b");
}

TEST(AsciiText, FoldsOnlyAToZAndTrimsControls) {
  EXPECT_TRUE(SameTextAscii("/JSON", "/json"));
  EXPECT_FALSE(SameTextAscii("/json/", "/json"));
  EXPECT_FALSE(SameTextAscii("\xC3\xA4", "\xC3\x84"));
  EXPECT_EQ(TrimControl(" \t8080\r\n"), "8080");
  EXPECT_EQ(TrimControl("80 80"), "80 80");
  EXPECT_EQ(TrimControl("   "), "");
}

}  // namespace
}  // namespace qv
