// The Host and cross-site rules: which requests are served, refused as foreign or cross-site,
// or refused for a doubled header.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "web/cross_site.h"

namespace qv {
namespace {

using THeaders = std::vector<std::pair<std::string, std::string>>;

TRequestRules Rules() {
  TRequestRules rules;
  rules.Hosts = {"h", "desk", "desk.lan", "*.example.org"};
  rules.Origins = {*ParseOrigin("https://proxy.example.net")};
  return rules;
}

THttpRequest RequestWith(const THeaders& AHeaders) {
  THttpRequest r;
  r.Headers = AHeaders;
  return r;
}

TEST(RequestRules, OriginOfActingRequests) {
  using V = TRequestVerdict;
  const struct {
    const char* Scheme;
    THeaders Headers;
    V Verdict;
  } cases[] = {
      // Without any of the browser's headers (curl, scripts): as before.
      {"http", {{"Host", "h:8080"}}, V::Pass},
      {"http", {}, V::Pass},
      // Sec-Fetch-Site decides when present.
      {"http", {{"Host", "h:8080"}, {"Sec-Fetch-Site", "same-origin"}}, V::Pass},
      {"http", {{"Host", "h:8080"}, {"Sec-Fetch-Site", "none"}}, V::Pass},
      {"http", {{"Host", "h:8080"}, {"Sec-Fetch-Site", "cross-site"}}, V::CrossSite},
      // Another port of the same host is another site's page.
      {"http", {{"Host", "h:8080"}, {"Sec-Fetch-Site", "same-site"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Sec-Fetch-Site", "whatever"}}, V::CrossSite},
      // It wins over Origin and Referer.
      {"http",
       {{"Host", "h:8080"}, {"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://evil.example"}},
       V::Pass},
      // Origin: the connection's scheme with the request's Host.
      {"http", {{"Host", "h:8080"}, {"Origin", "http://h:8080"}}, V::Pass},
      {"http", {{"Host", "H:8080"}, {"Origin", "http://h:8080"}}, V::Pass},
      {"http", {{"Host", "h"}, {"Origin", "http://h:80"}}, V::Pass},
      {"https", {{"Host", "h"}, {"Origin", "https://h"}}, V::Pass},
      {"https", {{"Host", "h:443"}, {"Origin", "https://h"}}, V::Pass},
      {"https", {{"Host", "h:8443"}, {"Origin", "http://h:8443"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Origin", "https://h:8080"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Origin", "http://h:8081"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Origin", "http://evil.example"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Origin", "null"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Origin", "http://h:8080/path"}}, V::CrossSite},
      {"http", {{"Origin", "http://h:8080"}}, V::CrossSite},
      // A reverse proxy's origin listed in AllowedOrigins.
      {"http", {{"Host", "127.0.0.1:8080"}, {"Origin", "https://proxy.example.net"}}, V::Pass},
      {"http", {{"Host", "127.0.0.1:8080"}, {"Origin", "https://PROXY.example.net:443"}}, V::Pass},
      {"http", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://proxy.example.net"}}, V::CrossSite},
      // Referer only without both of the others.
      {"http", {{"Host", "h:8080"}, {"Referer", "http://h:8080/client.htm?x=1"}}, V::Pass},
      {"http", {{"Host", "h:8080"}, {"Referer", "http://evil.example/h:8080"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Referer", "http://h:8080@evil.example/"}}, V::CrossSite},
      {"http", {{"Host", "h:8080"}, {"Referer", "not a url"}}, V::CrossSite},
      {"http",
       {{"Host", "h:8080"}, {"Origin", "http://h:8080"}, {"Referer", "http://evil.example/"}},
       V::Pass},
      // Two of a kind: the request is malformed.
      {"http", {{"Host", "h"}, {"Host", "h"}}, V::Duplicated},
      {"http", {{"Host", "h"}, {"Origin", "http://h"}, {"origin", "http://h"}}, V::Duplicated},
      {"http", {{"Host", "h"}, {"Referer", "http://h/"}, {"Referer", "http://h/"}}, V::Duplicated},
      {"http",
       {{"Host", "h"}, {"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Site", "none"}},
       V::Duplicated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Headers.empty() ? std::string("(none)")
                                   : c.Headers.back().first + ": " + c.Headers.back().second);
    EXPECT_EQ(JudgeRequest(RequestWith(c.Headers), c.Scheme, Rules(), true), c.Verdict);
  }
}

TEST(RequestRules, PassiveRequestsAreNotJudgedByOrigin) {
  // Static files and the plain page: another site may link to them.
  EXPECT_EQ(JudgeRequest(RequestWith({{"Host", "h"}, {"Sec-Fetch-Site", "cross-site"}}), "http",
                         Rules(), false),
            TRequestVerdict::Pass);
  // The Host rule and the doubled headers hold for them too.
  EXPECT_EQ(JudgeRequest(RequestWith({{"Host", "evil.example"}}), "http", Rules(), false),
            TRequestVerdict::ForeignHost);
  EXPECT_EQ(JudgeRequest(RequestWith({{"Host", "h"}, {"Host", "h"}}), "http", Rules(), false),
            TRequestVerdict::Duplicated);
}

TEST(RequestRules, HostNamesThisMachine) {
  const struct {
    const char* Host;
    bool Served;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.1:8080", true},
      {"192.168.1.20:80", true},
      {"[::1]", true},
      {"[::1]:8080", true},
      {"[fe80::1]:8080", true},
      {"localhost", true},
      {"LOCALHOST:8080", true},
      {"localhost.", true},
      {"h", true},
      {"desk.lan:8080", true},
      {"DESK", true},
      {"example.org", true},
      {"a.example.org", true},
      {"a.b.example.org:443", true},
      {"", true},  // names no site: as a request without Host
      {"evil.example", false},
      {"evil.example:8080", false},
      {"localhost.evil.example", false},
      {"badexample.org", false},
      {"h.evil.example", false},
      {"127.0.0.1.evil.example", false},
      {"[::1", false},
      {"[not-v6]:80", false},
      {"h:", false},
      {"h:99999", false},
      {"h:80x", false},
      {"h h", false},
      {"h/x", false},
      {"user@h", false},
      {"..", false},
      {"a..b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    EXPECT_EQ(JudgeRequest(RequestWith({{"Host", c.Host}}), "http", Rules(), false),
              c.Served ? TRequestVerdict::Pass : TRequestVerdict::ForeignHost);
  }
}

TEST(RequestRules, SettingsLists) {
  EXPECT_EQ(SplitCommaList(" a.example , ,*.b.example,"),
            (std::vector<std::string>{"a.example", "*.b.example"}));
  TRequestRules rules = TRequestRules::ForThisMachine(
      "Desk.Example.", "https://desk.example.org, http://x:8080/, not an origin");
  EXPECT_NE(std::find(rules.Hosts.begin(), rules.Hosts.end(), "desk.example"), rules.Hosts.end());
  EXPECT_EQ(rules.Origins,
            (std::vector<TOrigin>{{"https", "desk.example.org", 443}, {"http", "x", 8080}}));
  // This machine's own names are there without any key.
  EXPECT_GE(TRequestRules::ForThisMachine("", "").Hosts.size(), 3u);
  // What was left out, for the warning at start.
  EXPECT_EQ(UnreadableOrigins("https://desk.example.org, desk.example.org, http://x:8080/, "
                              "https://a/path, ftp://y, null"),
            (std::vector<std::string>{"desk.example.org", "https://a/path", "ftp://y", "null"}));
  EXPECT_EQ(UnreadableOrigins(""), std::vector<std::string>{});
}

TEST(RequestRules, RefusalAnswers) {
  EXPECT_EQ(VerdictAnswer(TRequestVerdict::Duplicated).Status, 400);
  EXPECT_EQ(VerdictAnswer(TRequestVerdict::CrossSite).Status, 403);
  THttpAnswer foreign = VerdictAnswer(TRequestVerdict::ForeignHost);
  EXPECT_EQ(foreign.Status, 403);
  EXPECT_NE(foreign.Body.find("AllowedHosts"), std::string::npos);
}

}  // namespace
}  // namespace qv
