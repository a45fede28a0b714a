#include "web/auth/authenticator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/text/base64.h"
#include "tests/auth/digest_test_client.h"
#include "tests/auth/ntlm_test_client.h"

namespace qv {
namespace {

class AuthenticatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    userFile = ::testing::TempDir() + "/qv-auth-users-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ofstream(userFile) << "WORKGROUP:alice:Wonder1and\nSOMEDOMAIN:sam:Sam1\n";
  }
  void TearDown() override { std::remove(userFile.c_str()); }

  void Use(TAuthMode AMode, std::string AUser = "test", std::string APassword = "secret") {
    snapshot.Set({AMode, std::move(AUser), std::move(APassword), userFile});
  }

  TAuthDecision Get(const std::string& ATarget, std::vector<std::string> AAuthorization = {},
                    TAuthConnectionState* AState = nullptr) {
    return auth.Decide({"GET", ATarget, std::move(AAuthorization), clientAddress, channelBinding},
                       AState ? *AState : state);
  }

  static std::string Challenge(const TAuthDecision& ADecision) {
    EXPECT_FALSE(ADecision.Allowed);
    EXPECT_EQ(ADecision.Status, 401);
    EXPECT_EQ(ADecision.Headers.size(), 1u);
    if (ADecision.Headers.empty()) return "";
    EXPECT_EQ(ADecision.Headers[0].Name, "WWW-Authenticate");
    return ADecision.Headers[0].Value;
  }

  // One NTLM handshake on AState; returns the decision on the AUTHENTICATE.
  TAuthDecision Logon(const test::TNtlmClientOptions& AOptions, TAuthConnectionState& AState,
                      std::string* AAuthenticate = nullptr) {
    std::string negotiate = test::NtlmNegotiate();
    std::string c = Challenge(Get("/json", {"NTLM " + Base64Encode(negotiate)}, &AState));
    EXPECT_TRUE(c.starts_with("NTLM ")) << c;
    std::string challenge = *Base64Decode(c.substr(5));
    std::string message =
        "NTLM " + Base64Encode(test::NtlmAuthenticate(negotiate, challenge, AOptions));
    if (AAuthenticate) *AAuthenticate = message;
    return Get("/json", {message}, &AState);
  }

  std::string userFile;
  std::string clientAddress = "192.0.2.1";
  std::string channelBinding;  // as a TLS connection of ours has one
  TAuthSnapshot snapshot;
  TManualClock clock;
  std::vector<std::string> status;
  // These cases are about the decision itself: no lockout, every status line shown.
  TAuthenticator auth{snapshot, [this](const std::string& s) { status.push_back(s); }, clock,
                      std::chrono::minutes(1), TThrottlePeriods{1000000, 60000, 1000, 300000, 0}};
  TAuthConnectionState state;
};

TEST_F(AuthenticatorTest, NoneLetsEverythingThroughUnread) {
  Use(TAuthMode::None);
  for (auto header : {"", "Basic dGVzdDpzZWNyZXQ=", "Digest garbage", "NTLM !!!"})
    EXPECT_TRUE(Get("/json", {header}).Allowed) << header;
  EXPECT_TRUE(Get("/").Allowed);
  EXPECT_TRUE(status.empty());
}

TEST_F(AuthenticatorTest, DigestChallengesAndAcceptsTheConfiguredUser) {
  Use(TAuthMode::Digest);
  TAuthDecision refused = Get("/");
  EXPECT_TRUE(Challenge(refused).starts_with("Digest realm=\"DigestAuth\", qop=\"auth\""));
  EXPECT_FALSE(refused.Body.empty());
  test::TDigestClient client{"test", "secret"};
  client.Take(Challenge(refused));
  for (const char* target : {"/", "/json", "/img?id=5_1_2", "/mouse?x=3&y=4&btn=0&action=move"}) {
    TAuthDecision d = Get(target, {client.Authorization("GET", target)});
    EXPECT_TRUE(d.Allowed) << target;
    EXPECT_EQ(d.User, "test");
  }
  EXPECT_TRUE(status.empty());
}

TEST_F(AuthenticatorTest, DigestRefusesOtherSchemesAndOtherUsers) {
  Use(TAuthMode::Digest);
  test::TDigestClient client{"Test", "secret"};
  client.Take(Challenge(Get("/")));
  for (auto header : {std::string("Basic dGVzdDpzZWNyZXQ="), std::string("NTLM TlRMTVNTUAAB"),
                      client.Authorization("GET", "/json")}) {
    std::string c = Challenge(Get("/json", {header}));
    EXPECT_TRUE(c.starts_with("Digest realm=\"DigestAuth\"")) << header;
    EXPECT_EQ(c.find("stale"), std::string::npos);
  }
  EXPECT_TRUE(status.empty());  // refused Digest credentials leave the status line alone
}

TEST_F(AuthenticatorTest, DigestFollowsEditsAtTheNextRequest) {
  Use(TAuthMode::None);
  EXPECT_TRUE(Get("/json").Allowed);
  Use(TAuthMode::Digest, "test", "secret");
  TAuthDecision d = Get("/json");
  ASSERT_FALSE(d.Allowed);
  test::TDigestClient client{"test", "secret"};
  client.Take(Challenge(d));
  EXPECT_TRUE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
  Use(TAuthMode::Digest, "test", "changed");
  EXPECT_FALSE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
  client.Password = "changed";
  EXPECT_TRUE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
  Use(TAuthMode::Digest, "test", "");
  EXPECT_FALSE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
  client.Password = "";
  EXPECT_FALSE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
}

TEST_F(AuthenticatorTest, DigestStaleNonceThenRetrySucceeds) {
  Use(TAuthMode::Digest);
  test::TDigestClient client{"test", "secret"};
  client.Take(Challenge(Get("/json")));
  EXPECT_TRUE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
  clock.AdvanceMs(61 * 1000);
  std::string c = Challenge(Get("/json", {client.Authorization("GET", "/json")}));
  EXPECT_TRUE(c.ends_with("stale=true")) << c;
  client.Take(c);
  EXPECT_TRUE(Get("/json", {client.Authorization("GET", "/json")}).Allowed);
}

TEST_F(AuthenticatorTest, DigestRefusesAReplayedHeader) {
  Use(TAuthMode::Digest);
  test::TDigestClient client{"test", "secret"};
  client.Take(Challenge(Get("/mouse?x=1&y=1")));
  std::string header = client.Authorization("GET", "/mouse?x=1&y=1");
  EXPECT_TRUE(Get("/mouse?x=1&y=1", {header}).Allowed);
  TAuthConnectionState otherConnection;
  EXPECT_FALSE(Get("/mouse?x=1&y=1", {header}, &otherConnection).Allowed);
}

TEST_F(AuthenticatorTest, NtlmHandshakeWithTheUserFile) {
  Use(TAuthMode::Ntlm);
  EXPECT_EQ(Challenge(Get("/")), "NTLM");
  for (bool mic : {true, false}) {
    test::TNtlmClientOptions o;
    o.Mic = mic;
    o.KeyExchange = mic;
    TAuthDecision d = Logon(o, state);
    EXPECT_TRUE(d.Allowed) << mic;
    EXPECT_EQ(d.User, "WORKGROUP\\alice");
  }
  // User name and domain match ignoring case; no domain matches the user in any domain.
  for (auto [user, domain] : {std::pair{"ALICE", "workgroup"}, std::pair{"alice", ""}}) {
    test::TNtlmClientOptions o;
    o.User = user;
    o.Domain = domain;
    EXPECT_TRUE(Logon(o, state).Allowed) << user << "@" << domain;
  }
  // The logon is not remembered: the next request without credentials is asked again.
  EXPECT_EQ(Challenge(Get("/json")), "NTLM");
  EXPECT_TRUE(status.empty());
}

TEST_F(AuthenticatorTest, NtlmFailuresReachTheStatusLine) {
  Use(TAuthMode::Ntlm);
  struct TCase {
    const char* What;
    test::TNtlmClientOptions Options;
    std::string Status;
  } cases[] = {
      {"wrong password", {.Password = "wonder1and"}, "The logon attempt failed. Error: 0x8009030C"},
      {"unknown user", {.User = "mallory"}, "The logon attempt failed. Error: 0x8009030C"},
      {"other domain", {.Domain = "ELSEWHERE"}, "The logon attempt failed. Error: 0x8009030C"},
      {"NTLMv1", {.NtlmV1 = true}, "The logon attempt failed. Error: 0x8009030C"},
      {"altered MIC",
       {.BreakMic = true},
       "The message or signature supplied for verification has been altered. Error: 0x8009030F"},
      {"empty user name", {.User = ""}, "The logon attempt failed. Error: 0x8009030C"},
  };
  for (const auto& c : cases) {
    status.clear();
    TAuthDecision d = Logon(c.Options, state);
    EXPECT_EQ(Challenge(d), "NTLM") << c.What;
    EXPECT_EQ(status, std::vector<std::string>{c.Status}) << c.What;
  }
  // After each refusal the session starts over: the right logon still works.
  EXPECT_TRUE(Logon({}, state).Allowed);
}

TEST_F(AuthenticatorTest, NtlmSomeDomainIsRefusedBeforeValidation) {
  Use(TAuthMode::Ntlm);
  test::TNtlmClientOptions o{.User = "sam", .Domain = "SomeDomain", .Password = "Sam1"};
  EXPECT_FALSE(Logon(o, state).Allowed);
  EXPECT_EQ(status.back(), "The logon attempt failed. Error: 0x8009030C");
  o.Domain = "somedomain";  // another name: it reaches the user file and passes
  EXPECT_TRUE(Logon(o, state).Allowed);

  // Without any account source the difference shows in the code.
  snapshot.Set({TAuthMode::Ntlm, "", "", userFile + ".missing"});
  unsetenv("NTLM_USER_FILE");
  status.clear();
  o.Domain = "SomeDomain";
  Logon(o, state);
  o.Domain = "somedomain";
  Logon(o, state);
  EXPECT_EQ(status, (std::vector<std::string>{
                        "The logon attempt failed. Error: 0x8009030C",
                        "No authority could be contacted for authentication. Error: 0x80090311"}));
}

TEST_F(AuthenticatorTest, NtlmUserFileFromTheEnvironment) {
  snapshot.Set({TAuthMode::Ntlm, "", "", ""});
  setenv("NTLM_USER_FILE", userFile.c_str(), 1);
  EXPECT_TRUE(Logon({}, state).Allowed);
  unsetenv("NTLM_USER_FILE");
}

TEST_F(AuthenticatorTest, NtlmRefusesReplaysAndBrokenTokens) {
  Use(TAuthMode::Ntlm);
  std::string authenticate;
  EXPECT_TRUE(Logon({}, state, &authenticate).Allowed);
  // Again on the same connection: the handshake is over.
  EXPECT_FALSE(Get("/json", {authenticate}).Allowed);
  EXPECT_EQ(status.back(),
            "The message supplied for verification is out of sequence. Error: 0x80090310");
  // On a new connection after a NEGOTIATE: another server challenge, so the proof fails.
  TAuthConnectionState other;
  Get("/json", {"NTLM " + Base64Encode(test::NtlmNegotiate())}, &other);
  EXPECT_FALSE(Get("/json", {authenticate}, &other).Allowed);
  EXPECT_EQ(status.back(), "The logon attempt failed. Error: 0x8009030C");

  for (auto header : {"NTLM", "NTLM !!!!", "NTLM TlRMTVNTUAAC", "ntlm AAAAAAAAAAAAAAAA"}) {
    status.clear();
    EXPECT_EQ(Challenge(Get("/json", {header})), "NTLM") << header;
    EXPECT_EQ(status,
              std::vector<std::string>{
                  "The token supplied to the function is invalid. Error: 0x80090308"})
        << header;
  }
  status.clear();
  EXPECT_EQ(Challenge(Get("/json", {"Basic YWxpY2U6V29uZGVyMWFuZA=="})), "NTLM");
  EXPECT_EQ(Challenge(Get("/json", {"Digest username=\"alice\""})), "NTLM");
  EXPECT_TRUE(status.empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(AuthenticatorTest, NtlmChannelBindingOverTls) {
  Use(TAuthMode::Ntlm);
  const std::string ours(16, '\x5a');
  const std::string relayed(16, '\x3c');
  const std::string none(16, '\0');
  const struct {
    const char* What;
    std::string Connection;  // empty: not a TLS connection of ours
    std::string Sent;        // empty: the client sends no bindings
    bool Allowed;
  } cases[] = {
      {"TLS, matching", ours, ours, true},
      {"TLS, another channel's (a relayed logon)", ours, relayed, false},
      {"TLS, no bindings (curl)", ours, "", true},
      {"TLS, all zeros counts as none", ours, none, true},
      {"plain HTTP, any bindings", "", relayed, true},
  };
  for (const auto& c : cases) {
    channelBinding = c.Connection;
    status.clear();
    test::TNtlmClientOptions o;
    o.ChannelBinding = c.Sent;
    TAuthDecision d = Logon(o, state);
    EXPECT_EQ(d.Allowed, c.Allowed) << c.What;
    if (!c.Allowed) {
      EXPECT_EQ(
          status,
          std::vector<std::string>{"Client's supplied SSPI channel bindings were incorrect. Error: "
                                   "0x80090346"})
          << c.What;
    }
  }
}

// Password guessing: a run of failures locks the address out without a check.
class LockoutTest : public AuthenticatorTest {
 protected:
  std::vector<std::string> lines;
  TAuthenticator guarded{snapshot, [this](const std::string& s) { lines.push_back(s); }, clock,
                         std::chrono::minutes(1), TThrottlePeriods{5, 60000, 60000, 300000, 60000}};
  TAuthDecision GetFrom(const std::string& AAddress, std::vector<std::string> AAuthorization,
                        TAuthConnectionState& AState) {
    return guarded.Decide({"GET", "/json", std::move(AAuthorization), AAddress, {}}, AState);
  }
};

TEST_F(LockoutTest, DigestGuessesEndIn429WithoutACheck) {
  Use(TAuthMode::Digest);
  test::TDigestClient wrong{"test", "guess"}, right{"test", "secret"};
  TAuthConnectionState s;
  const std::string challenge = Challenge(GetFrom("192.0.2.7", {}, s));
  wrong.Take(challenge);
  right.Take(challenge);
  for (int i = 0; i < 5; ++i) {
    TAuthDecision d = GetFrom("192.0.2.7", {wrong.Authorization("GET", "/json")}, s);
    EXPECT_EQ(d.Status, 401) << i;
  }
  // Locked out: even the right password is not looked at.
  TAuthDecision d = GetFrom("192.0.2.7", {right.Authorization("GET", "/json")}, s);
  EXPECT_FALSE(d.Allowed);
  EXPECT_EQ(d.Status, 429);
  EXPECT_EQ(d.Reason, "Too Many Requests");
  ASSERT_EQ(d.Headers.size(), 1u);
  EXPECT_EQ(d.Headers[0], (THeaderLine{"Retry-After", "60"}));
  // Requests without credentials are no failures, and another address is not affected.
  TAuthConnectionState other;
  EXPECT_EQ(GetFrom("192.0.2.8", {}, other).Status, 401);
  EXPECT_TRUE(GetFrom("192.0.2.8", {right.Authorization("GET", "/json")}, other).Allowed);
  EXPECT_TRUE(lines.empty());  // Digest failures write no status line
}

TEST_F(LockoutTest, NtlmChallengesAreNoFailuresAndStatusLinesAreSpacedOut) {
  Use(TAuthMode::Ntlm);
  TAuthConnectionState s;
  // Handshakes without a logon: never locked out.
  for (int i = 0; i < 10; ++i) {
    std::string c =
        Challenge(GetFrom("192.0.2.9", {"NTLM " + Base64Encode(test::NtlmNegotiate())}, s));
    EXPECT_TRUE(c.starts_with("NTLM ")) << i;
  }
  auto logon = [&](const test::TNtlmClientOptions& AOptions) {
    std::string negotiate = test::NtlmNegotiate();
    TAuthDecision c = GetFrom("192.0.2.9", {"NTLM " + Base64Encode(negotiate)}, s);
    if (c.Status != 401) return c;
    std::string challenge = *Base64Decode(Challenge(c).substr(5));
    return GetFrom("192.0.2.9",
                   {"NTLM " + Base64Encode(test::NtlmAuthenticate(negotiate, challenge, AOptions))},
                   s);
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(logon({.Password = "nope"}).Status, 401) << i;
  // One line in the status-line period; the next one says how many it left out.
  EXPECT_EQ(lines, std::vector<std::string>{"The logon attempt failed. Error: 0x8009030C"});
  EXPECT_TRUE(logon({}).Allowed);  // a success clears the count
  for (int i = 0; i < 5; ++i) EXPECT_EQ(logon({.Password = "nope"}).Status, 401) << i;
  EXPECT_EQ(logon({}).Status, 429);
}

TEST(LogonThrottle, LockoutGrowsAndEnds) {
  TLogonThrottle t(TThrottlePeriods{5, 60000, 1000, 300000, 1000});
  const std::string a = "198.51.100.1";
  for (int i = 0; i < 4; ++i) t.Failed(a, 1000 + i);
  EXPECT_FALSE(t.LockedFor(a, 1004));
  t.Failed(a, 1004);  // the fifth within a minute
  EXPECT_EQ(t.LockedFor(a, 1004), 1000);
  EXPECT_EQ(t.LockedFor(a, 1504), 500);
  EXPECT_FALSE(t.LockedFor(a, 2004));
  // Every further failure doubles the lockout, up to five minutes.
  int64_t now = 2004;
  for (int64_t expected : {2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000}) {
    t.Failed(a, now);
    EXPECT_EQ(t.LockedFor(a, now), expected);
    now += expected;
  }
  t.Succeeded(a);
  EXPECT_FALSE(t.LockedFor(a, now));
  for (int i = 0; i < 4; ++i) t.Failed(a, now);
  EXPECT_FALSE(t.LockedFor(a, now));
}

TEST(LogonThrottle, SlowFailuresAndQuietAddressesStartAfresh) {
  TLogonThrottle t(TThrottlePeriods{5, 60000, 1000, 300000, 1000});
  const std::string a = "198.51.100.2";
  // Five failures spread over more than a minute are no run.
  for (int i = 0; i < 5; ++i) t.Failed(a, i * 20000);
  EXPECT_FALSE(t.LockedFor(a, 80000));
  // A locked-out address that stays quiet for a minute after its lockout starts over.
  for (int i = 0; i < 6; ++i) t.Failed(a, 200000);
  EXPECT_EQ(t.LockedFor(a, 200000), 2000);
  t.Failed(a, 202000 + 60001);
  EXPECT_FALSE(t.LockedFor(a, 262001));
}

TEST(LogonThrottle, StatusLinesAndTheBoundedTable) {
  TLogonThrottle t(TThrottlePeriods{5, 60000, 1000, 300000, 1000});
  EXPECT_EQ(t.StatusLine("a", "failed", 0), "failed");
  EXPECT_FALSE(t.StatusLine("a", "failed", 10));
  EXPECT_FALSE(t.StatusLine("a", "failed", 999));
  EXPECT_EQ(t.StatusLine("b", "failed", 999), "failed");  // per address
  EXPECT_EQ(t.StatusLine("a", "failed", 1000), "failed (2 more)");
  EXPECT_EQ(t.StatusLine("a", "failed", 2000), "failed");
  // The oldest address goes when the table is full.
  for (size_t i = 0; i < TLogonThrottle::kMaxAddresses + 10; ++i) {
    t.Failed("10.0." + std::to_string(i), 5000);
  }
  EXPECT_EQ(t.AddressCount(), TLogonThrottle::kMaxAddresses);
  for (int i = 0; i < 5; ++i) t.Failed("10.0.99999", 6000);
  EXPECT_EQ(t.LockedFor("10.0.99999", 6000), 1000);
  EXPECT_EQ(t.AddressCount(), TLogonThrottle::kMaxAddresses);
}

}  // namespace
}  // namespace qv
