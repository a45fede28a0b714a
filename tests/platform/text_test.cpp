// The one rule of the text module for text that is not well formed, checked against the
// maximal-part substitution of the Unicode standard (chapter 3, "U+FFFD Substitution of
// Maximal Subparts"), in both directions and through the UTF-16LE byte form.

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf16.h"

namespace qv {
namespace {

struct TUtf8Case {
  const char* Name;
  std::string Bytes;
  std::u16string Units;
  bool WellFormed;
};

TEST(Utf8ToUtf16, EachMaximalIllFormedPartIsOneReplacement) {
  const TUtf8Case cases[] = {
      {"ascii", "ab", u"ab", true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91",
       u"\u00E9\u20AC\U0001F511", true},
      {"empty", "", u"", true},
      {"lone continuation",
       "a\x80"
       "b",
       u"a\uFFFDb", false},
      {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"cut short, then ascii",
       "\xE2\x82"
       "a",
       u"\uFFFDa", false},
      {"cut short at the end", "a\xF0\x9F\x94", u"a\uFFFD", false},
      {"the byte that broke it starts anew", "\xE2\xC3\xA9", u"\uFFFD\u00E9", false},
      {"never a lead byte", "\xFF\xFE", u"\uFFFD\uFFFD", false},
  };
  for (const TUtf8Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.Bytes), c.Units) << c.Name;
    EXPECT_EQ(IsWellFormedUtf8(c.Bytes), c.WellFormed) << c.Name;
    if (c.WellFormed) {
      EXPECT_EQ(Utf16ToUtf8(c.Units), c.Bytes) << c.Name;
    }
  }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesAreReplacements) {
  const struct {
    const char* Name;
    std::u16string Units;
    std::string Bytes;
    bool WellFormed;
  } cases[] = {
      {"pair", u"\U0001F511", "\xF0\x9F\x94\x91", true},
      {"lone high", std::u16string{u'a', char16_t(0xD83D), u'b'},
       "a\xEF\xBF\xBD"
       "b",
       false},
      {"lone low", std::u16string{char16_t(0xDD11)}, "\xEF\xBF\xBD", false},
      {"high at the end", std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD", false},
      {"two highs", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDD11)},
       "\xEF\xBF\xBD\xF0\x9F\x94\x91", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.Units), c.Bytes) << c.Name;
    EXPECT_EQ(IsWellFormedUtf16(c.Units), c.WellFormed) << c.Name;
  }
}

TEST(Utf16Le, BytesRoundTripAndRefuseWhatWouldLoseSomething) {
  const std::string text = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\x91";
  const std::string bytes = Utf8ToUtf16Le(text);
  EXPECT_EQ(bytes, std::string("\xE9\x00t\x00\xE9\x00 \x00\x3D\xD8\x11\xDD", 12));
  EXPECT_EQ(Utf16LeToUtf8(bytes), text);
  EXPECT_EQ(Utf16LeToUtf8(bytes.substr(0, 11)), std::nullopt);  // odd length
  EXPECT_EQ(Utf16LeToUtf8(bytes.substr(0, 10)), std::nullopt);  // the pair cut in half
  EXPECT_EQ(Utf16LeToUtf8(""), std::string());
  // An odd last byte is dropped.
  EXPECT_EQ(FromUtf16LeBytes(std::string("a\0b", 3)), u"a");
}

}  // namespace
}  // namespace qv
