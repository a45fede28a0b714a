#include "web/auth/proxy_prefix.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ProxyPrefixes, ReadsPathsAndDropsATrailingSlash) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Prefixes;
  } cases[] = {
      {"", {}},
      {" ", {}},
      {"/a", {"/a"}},
      {"/a/", {"/a"}},
      {" /desks/b , /c-1_x.y~z/ ", {"/desks/b", "/c-1_x.y~z"}},
      {"/a,,/b,", {"/a", "/b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseProxyPrefixes(c.Text), c.Prefixes) << c.Text;
}

TEST(ProxyPrefixes, RefusesWhatIsNoPlainPath) {
  for (const char* text : {"a", "/", "//", "/a//b", "/a/./b", "/..", "/a?x", "/a#x", "/a b", "/%61",
                           "http://desk/a", "/a,b", "/a;x"}) {
    try {
      ParseProxyPrefixes(text);
      ADD_FAILURE() << "taken: " << text;
    } catch (const EProxyPrefixError& e) {
      EXPECT_EQ(e.ClassName(), "EProxyPrefixError");
      EXPECT_NE(e.Message().find("ProxyPathPrefix"), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
}  // namespace qv
