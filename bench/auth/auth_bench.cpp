// Per-request cost of authentication: a Digest check, a whole NTLM handshake (two requests,
// the user file read once per logon), and the AUTHENTICATE parser alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "platform/text/base64.h"
#include "tests/auth/ntlm_test_client.h"
#include "web/auth/auth_header.h"
#include "web/auth/authenticator.h"
#include "web/auth/digest_verifier.h"
#include "web/auth/ntlm_messages.h"

namespace {

void BM_DigestCheck(benchmark::State& AState) {
  qv::TManualClock clock;
  qv::TDigestVerifier verifier(clock);
  auto challenge =
      qv::auth::ParseAuthParams(qv::auth::SplitCredentials(verifier.Challenge(false)).Rest);
  std::string nonce = challenge->at("nonce");
  const std::string opaque = challenge->at("opaque");
  unsigned count = 0;
  for (auto _ : AState) {
    char nc[16];
    std::snprintf(nc, sizeof nc, "%08x", ++count);
    std::string response =
        qv::DigestMd5Response("test", "DigestAuth", "secret", "GET", "/json", nonce, nc, "abcdef");
    std::string credentials = "username=\"test\", realm=\"DigestAuth\", nonce=\"" + nonce +
                              "\", uri=\"/json\", qop=auth, nc=" + nc +
                              ", cnonce=\"abcdef\", response=\"" + response + "\", opaque=\"" +
                              opaque + "\"";
    auto outcome = verifier.Check("GET", "/json", credentials, "test", "secret");
    if (outcome != qv::TDigestOutcome::Accepted) AState.SkipWithError("refused");
    if (count % 50000 == 0) {
      clock.AdvanceMs(61000);  // a new nonce now and then, as a long-running client gets
      challenge =
          qv::auth::ParseAuthParams(qv::auth::SplitCredentials(verifier.Challenge(false)).Rest);
      nonce = challenge->at("nonce");
    }
  }
}
BENCHMARK(BM_DigestCheck);

void BM_NtlmHandshake(benchmark::State& AState) {
  const std::string userFile = "/tmp/qv-auth-bench-users";
  std::ofstream(userFile) << "WORKGROUP:alice:Wonder1and\n";
  qv::TAuthSnapshot snapshot({qv::TAuthMode::Ntlm, "", "", userFile});
  qv::TManualClock clock;
  qv::TAuthenticator auth(snapshot, nullptr, clock);
  qv::TAuthConnectionState state;
  const std::string negotiate = qv::test::NtlmNegotiate();
  const std::string negotiateHeader = "NTLM " + qv::Base64Encode(negotiate);
  for (auto _ : AState) {
    qv::TAuthDecision c = auth.Decide({"GET", "/json", {negotiateHeader}, {}, {}}, state);
    AState.PauseTiming();  // the client's side is not ours to measure
    std::string challenge = *qv::Base64Decode(c.Headers[0].Value.substr(5));
    std::string header =
        "NTLM " + qv::Base64Encode(qv::test::NtlmAuthenticate(negotiate, challenge, {}));
    AState.ResumeTiming();
    if (!auth.Decide({"GET", "/json", {header}, {}, {}}, state).Allowed)
      AState.SkipWithError("refused");
  }
  std::remove(userFile.c_str());
}
BENCHMARK(BM_NtlmHandshake);

void BM_ParseAuthenticate(benchmark::State& AState) {
  qv::ntlm::TChallengeInput in;
  in.ClientFlags = 0xe2088297;
  in.ServerChallenge = "01234567";
  in.ComputerName = u"QVHOST";
  in.DnsName = u"qvhost";
  const std::string negotiate = qv::test::NtlmNegotiate();
  const std::string message =
      qv::test::NtlmAuthenticate(negotiate, qv::ntlm::BuildChallenge(in).Message, {});
  for (auto _ : AState) benchmark::DoNotOptimize(qv::ntlm::ParseAuthenticate(message, true));
}
BENCHMARK(BM_ParseAuthenticate);

}  // namespace

BENCHMARK_MAIN();
