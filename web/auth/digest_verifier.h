#pragma once
// HTTP Digest (RFC 7616), MD5 with qop "auth". Nonces are made and checked without a table:
// each carries the time it was made and random bytes, signed with a key made at random for this
// process; only the (nonce, nc) pairs already used are remembered, for as long as their
// nonce is valid, to refuse replays.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "web/auth/auth_crypto.h"

namespace qv {

enum class TDigestOutcome {
  Accepted,
  Invalid,   // unreadable, incomplete or not ours (realm, qop, algorithm, opaque, uri)
  Refused,   // another user name, a wrong password, or no password configured
  Stale,     // right response with an expired (or foreign) nonce
  Replayed,  // a (nonce, nc) pair that was already accepted
};

// The "response" of RFC 7616 for MD5 and qop "auth" (lower-case hex).
std::string DigestMd5Response(const std::string& AUser, const std::string& ARealm,
                              const std::string& APassword, const std::string& AMethod,
                              const std::string& AUri, const std::string& ANonce,
                              const std::string& ACount, const std::string& AClientNonce);

class TDigestVerifier {
 public:
  static constexpr const char* kRealm = "DigestAuth";
  static constexpr size_t kMaxRemembered = 100000;

  // ANonceLife: how long a nonce is accepted after it was made.
  explicit TDigestVerifier(const IClock& AClock,
                           std::chrono::milliseconds ANonceLife = std::chrono::minutes(1));

  // The paths a reverse proxy strips (ParseProxyPrefixes): a "uri" of one of them followed by
  // the request target names that target.
  void SetProxyPrefixes(std::vector<std::string> APrefixes) {
    FProxyPrefixes = std::move(APrefixes);
  }

  // The value of a "WWW-Authenticate" header with a new nonce.
  std::string Challenge(bool AStale);

  // ACredentials: the Authorization value after the word "Digest".
  TDigestOutcome Check(const std::string& AMethod, const std::string& ATarget,
                       const std::string& ACredentials, const std::string& AUser,
                       const std::string& APassword);

 private:
  struct TNonceUse {
    int64_t StampMs = 0;
    std::set<std::string> Counts;
  };

  int64_t NowMs() const;
  std::string MakeNonce(int64_t AStampMs);
  // The time a nonce of ours was made; false for a nonce we did not sign.
  bool ReadNonce(const std::string& ANonce, int64_t& AStampMs) const;
  void Forget(int64_t ANowMs);

  const IClock& FClock;
  int64_t FNonceLifeMs;
  auth::TBytes FKey;
  std::string FOpaque;
  std::vector<std::string> FProxyPrefixes;
  std::map<std::string, TNonceUse> FUsed;
  size_t FUsedCount = 0;
};

}  // namespace qv
