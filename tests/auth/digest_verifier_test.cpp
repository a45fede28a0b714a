#include "web/auth/digest_verifier.h"

#include <gtest/gtest.h>

#include "tests/auth/digest_test_client.h"

namespace qv {
namespace {

TEST(DigestResponse, MatchesTheRfc7616Example) {
  // RFC 7616 section 3.9.1, MD5.
  EXPECT_EQ(DigestMd5Response("Mufasa", "http-auth@example.org", "Circle of Life", "GET",
                              "/dir/index.html", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
                              "00000001", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"),
            "8ca523f5e9506fed4657c9700eebdbec");
}

class DigestVerifierTest : public ::testing::Test {
 protected:
  TDigestOutcome Send(const std::string& AUri, const std::map<std::string, std::string>& AOver = {},
                      const std::string& ATarget = "") {
    std::string auth = client.Authorization("GET", AUri, AOver);
    return verifier.Check("GET", ATarget.empty() ? AUri : ATarget,
                          auth::SplitCredentials(auth).Rest, "test", "secret");
  }

  TManualClock clock;
  TDigestVerifier verifier{clock};
  test::TDigestClient client{"test", "secret"};

  void SetUp() override { client.Take(verifier.Challenge(false)); }
};

TEST_F(DigestVerifierTest, ChallengeCarriesRealmQopNonceAndOpaque) {
  std::string c = verifier.Challenge(false);
  EXPECT_TRUE(c.starts_with("Digest realm=\"DigestAuth\", qop=\"auth\", nonce=\"")) << c;
  EXPECT_NE(c.find("opaque=\""), std::string::npos);
  EXPECT_EQ(c.find("stale"), std::string::npos);
  EXPECT_TRUE(verifier.Challenge(true).ends_with(", stale=true"));
  EXPECT_NE(verifier.Challenge(false), verifier.Challenge(false));  // a new nonce each time
}

TEST_F(DigestVerifierTest, AcceptsTheRightCredentialsOnEveryPath) {
  for (const char* uri : {"/", "/json", "/json?reset", "/img?id=1_2_3", "/mouse?x=1&y=2&btn=0"})
    EXPECT_EQ(Send(uri), TDigestOutcome::Accepted) << uri;
}

TEST_F(DigestVerifierTest, RefusesWrongOrForeignCredentials) {
  struct TCase {
    const char* What;
    std::map<std::string, std::string> Over;
    TDigestOutcome Outcome;
  } cases[] = {
      {"user name in other case", {{"username", "Test"}}, TDigestOutcome::Refused},
      {"other user", {{"username", "tester"}}, TDigestOutcome::Refused},
      {"wrong response",
       {{"response", "00000000000000000000000000000000"}},
       TDigestOutcome::Refused},
      {"other realm", {{"realm", "ics"}}, TDigestOutcome::Invalid},
      {"qop auth-int", {{"qop", "auth-int"}}, TDigestOutcome::Invalid},
      {"SHA-256", {{"algorithm", "SHA-256"}}, TDigestOutcome::Invalid},
      {"no opaque", {{"opaque", ""}}, TDigestOutcome::Invalid},
      {"other opaque", {{"opaque", "abc"}}, TDigestOutcome::Invalid},
      {"no cnonce", {{"cnonce", ""}}, TDigestOutcome::Invalid},
      {"nc not 8 hex digits", {{"nc", "1"}}, TDigestOutcome::Invalid},
      {"hashed user name", {{"userhash", "true"}}, TDigestOutcome::Invalid},
  };
  for (const auto& c : cases) EXPECT_EQ(Send("/json", c.Over), c.Outcome) << c.What;
}

TEST_F(DigestVerifierTest, TheUriMustBeTheRequestTarget) {
  EXPECT_EQ(Send("/json", {}, "/mouse?x=1&y=1"), TDigestOutcome::Invalid);
  EXPECT_EQ(Send("/json", {}, "/json?reset"), TDigestOutcome::Invalid);
}

// Behind a proxy that strips the path it publishes the server under, the browser signs the
// prefixed address; only a prefix of the settings makes that uri this request's.
TEST_F(DigestVerifierTest, AProxyPrefixOfTheSettingsNamesTheTarget) {
  struct TCase {
    const char* Uri;
    const char* Target;
    TDigestOutcome Outcome;
  } cases[] = {
      {"/desk/json", "/json", TDigestOutcome::Invalid},  // no prefix set yet
      {"/json", "/json", TDigestOutcome::Accepted},
  };
  for (const auto& c : cases) EXPECT_EQ(Send(c.Uri, {}, c.Target), c.Outcome) << c.Uri;
  verifier.SetProxyPrefixes({"/desk", "/desks/b"});
  TCase proxied[] = {
      {"/desk/json", "/json", TDigestOutcome::Accepted},
      {"/desks/b/stream?viewer=abc", "/stream?viewer=abc", TDigestOutcome::Accepted},
      {"/desk/", "/", TDigestOutcome::Accepted},
      {"/json", "/json", TDigestOutcome::Accepted},  // straight to the server still works
      {"/desk/json", "/mouse?x=1", TDigestOutcome::Invalid},
      {"/other/json", "/json", TDigestOutcome::Invalid},
      {"/desks/json", "/json", TDigestOutcome::Invalid},
      {"/deskjson", "json", TDigestOutcome::Invalid},
      {"/desk/desk/json", "/json", TDigestOutcome::Invalid},
      {"/desk/json?reset", "/json", TDigestOutcome::Invalid},
  };
  for (const auto& c : proxied) EXPECT_EQ(Send(c.Uri, {}, c.Target), c.Outcome) << c.Uri;
}

TEST_F(DigestVerifierTest, AnEmptyPasswordRefusesEverything) {
  std::string auth = client.Authorization("GET", "/");
  EXPECT_EQ(verifier.Check("GET", "/", auth::SplitCredentials(auth).Rest, "test", ""),
            TDigestOutcome::Refused);
  client.Password = "";
  auth = client.Authorization("GET", "/");
  EXPECT_EQ(verifier.Check("GET", "/", auth::SplitCredentials(auth).Rest, "test", ""),
            TDigestOutcome::Refused);
}

TEST_F(DigestVerifierTest, ARepeatedNonceCountIsAReplay) {
  std::string auth = client.Authorization("GET", "/json");
  std::string rest = auth::SplitCredentials(auth).Rest;
  EXPECT_EQ(verifier.Check("GET", "/json", rest, "test", "secret"), TDigestOutcome::Accepted);
  EXPECT_EQ(verifier.Check("GET", "/json", rest, "test", "secret"), TDigestOutcome::Replayed);
  // Counts may arrive out of order (parallel connections); each is taken once.
  client.Count = 5;
  EXPECT_EQ(Send("/json"), TDigestOutcome::Accepted);
  client.Count = 2;
  EXPECT_EQ(Send("/json"), TDigestOutcome::Accepted);
  client.Count = 2;
  EXPECT_EQ(Send("/json"), TDigestOutcome::Replayed);
}

TEST_F(DigestVerifierTest, ANonceLivesOneMinuteThenIsStale) {
  clock.AdvanceMs(60 * 1000);
  EXPECT_EQ(Send("/json"), TDigestOutcome::Accepted);
  clock.AdvanceMs(1);
  EXPECT_EQ(Send("/json"), TDigestOutcome::Stale);
  // Stale only for the right password; a wrong one stays a plain refusal.
  EXPECT_EQ(Send("/json", {{"response", "0123456789abcdef0123456789abcdef"}}),
            TDigestOutcome::Refused);
  client.Take(verifier.Challenge(true));
  EXPECT_EQ(Send("/json"), TDigestOutcome::Accepted);
}

TEST_F(DigestVerifierTest, AClockThatWentBackMakesTheNonceStale) {
  clock.AdvanceMs(-1000);
  EXPECT_EQ(Send("/json"), TDigestOutcome::Stale);
}

TEST_F(DigestVerifierTest, NoncesNotSignedByThisProcessAreStale) {
  TDigestVerifier other(clock);
  client.Take(other.Challenge(false));
  // The opaque value is this process's too: only the nonce is foreign.
  test::TDigestClient mine{"test", "secret"};
  mine.Take(verifier.Challenge(false));
  client.Opaque = mine.Opaque;
  EXPECT_EQ(Send("/json"), TDigestOutcome::Stale);
  std::string forged = mine.Nonce;
  forged[0] = forged[0] == '0' ? '1' : '0';  // another time stamp, same signature
  client.Nonce = forged;
  EXPECT_EQ(Send("/json"), TDigestOutcome::Stale);
  client.Nonce = "short";
  EXPECT_EQ(Send("/json"), TDigestOutcome::Stale);
}

}  // namespace
}  // namespace qv
