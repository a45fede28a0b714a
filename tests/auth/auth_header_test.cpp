#include "web/auth/auth_header.h"

#include <gtest/gtest.h>

namespace qv::auth {
namespace {

TEST(AuthHeader, SplitsSchemeFromCredentials) {
  auto c = SplitCredentials("  NTLM   TlRMTVNTUAAB  ");
  EXPECT_EQ(c.Scheme, "NTLM");
  EXPECT_EQ(c.Rest, "TlRMTVNTUAAB");
  EXPECT_EQ(SplitCredentials("Negotiate").Rest, "");
  EXPECT_TRUE(SameWord("digest", "Digest"));
  EXPECT_FALSE(SameWord("Digest", "Digest2"));
}

TEST(AuthHeader, ReadsDigestParameters) {
  auto p = ParseAuthParams(
      R"(username="Mufasa", Realm="a \"b\", c", nc=00000001,qop=auth ,, uri="/dir/index.html")");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->at("username"), "Mufasa");
  EXPECT_EQ(p->at("realm"), "a \"b\", c");
  EXPECT_EQ(p->at("nc"), "00000001");
  EXPECT_EQ(p->at("qop"), "auth");
  EXPECT_EQ(p->at("uri"), "/dir/index.html");
}

TEST(AuthHeader, RefusesBrokenParameterLists) {
  for (const char* bad :
       {R"(a="open)", "a=", "=b", "a b", R"(a="x" b="y")", "a=1, a=2", R"(a="x\)", "a=x y"})
    EXPECT_FALSE(ParseAuthParams(bad)) << bad;
  EXPECT_TRUE(ParseAuthParams(""));
}

}  // namespace
}  // namespace qv::auth
