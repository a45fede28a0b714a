#pragma once
// The authentication decision that runs before routing for every request. Plain strings in
// and out, so the HTTP layer stays outside and the decision can be driven directly by tests.
//
// Use (engine thread only):
//   TAuthenticator auth(snapshot, [&](const std::string& s) { SetStatus(s); });
//   // per connection:  TAuthConnectionState state;   (kept for the connection's life)
//   // per request:
//   TAuthDecision d = auth.Decide({method, target, authorizationHeaders}, state);
//   if (!d.Allowed) -> send "401 Access Denied" with d.Headers (in order) and d.Body,
//                      content type d.ContentType; the request reaches no handler.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "web/auth/auth_settings.h"
#include "web/auth/logon_throttle.h"

namespace qv {

class TNtlmSession;
class TDigestVerifier;
class TNtlmAccounts;

struct TAuthRequest {
  std::string Method;  // as sent, e.g. "GET"
  std::string Target;  // request target as sent: path and query, e.g. "/json?reset"
  std::vector<std::string> Authorization;  // values of every "Authorization" header, in order
  std::string ClientAddress;  // the peer's address: failed logons are counted per address
  // On a TLS connection of ours: the MD5 of its channel bindings, which NTLM checks.
  std::string ChannelBinding;
};

struct THeaderLine {
  std::string Name;   // e.g. "WWW-Authenticate"
  std::string Value;  // e.g. "NTLM" or "Digest realm=\"DigestAuth\", qop=\"auth\", ..."
  bool operator==(const THeaderLine&) const = default;
};

struct TAuthDecision {
  bool Allowed = true;
  // Only for a refusal: status 401 (429 while the address is locked out), these header
  // lines, this body.
  int Status = 401;
  std::string Reason = "Access Denied";
  std::vector<THeaderLine> Headers;
  std::string ContentType = "text/html";
  std::string Body;
  std::string User;  // the authenticated user name when Allowed in Digest or NTLM mode
};

// The connection's authentication state: an NTLM handshake in progress. Owned by the
// connection, made with it and dropped with it; never shared between connections.
class TAuthConnectionState {
 public:
  TAuthConnectionState();
  ~TAuthConnectionState();
  TAuthConnectionState(TAuthConnectionState&&) noexcept;
  TAuthConnectionState& operator=(TAuthConnectionState&&) noexcept;

 private:
  friend class TAuthenticator;
  std::unique_ptr<TNtlmSession> FNtlm;
};

using TAuthStatusCallback = std::function<void(const std::string&)>;

class TAuthenticator {
 public:
  // ASettings and AClock must outlive the authenticator. AStatus receives the status-line
  // texts of failed NTLM logons ("... Error: 0x8009030C"), at most one a StatusLineMs per
  // address. ANonceLife: how long a Digest nonce is accepted after it was made. APeriods:
  // when failed logons lock an address out.
  TAuthenticator(const TAuthSnapshot& ASettings, TAuthStatusCallback AStatus,
                 const IClock& AClock = TSystemClock::Instance(),
                 std::chrono::milliseconds ANonceLife = std::chrono::minutes(1),
                 TThrottlePeriods APeriods = {});
  ~TAuthenticator();
  TAuthenticator(const TAuthenticator&) = delete;
  TAuthenticator& operator=(const TAuthenticator&) = delete;

  TAuthDecision Decide(const TAuthRequest& ARequest, TAuthConnectionState& AState);

  // The paths a reverse proxy in front strips from what Digest clients asked for.
  void SetProxyPrefixes(std::vector<std::string> APrefixes);

 private:
  // AFailed: credentials were checked and refused.
  TAuthDecision DecideDigest(const TAuthRequest& ARequest, const TAuthSettings& ASettings,
                             bool& AFailed);
  TAuthDecision DecideNtlm(const TAuthRequest& ARequest, const TAuthSettings& ASettings,
                           TAuthConnectionState& AState, bool& AFailed);

  const TAuthSnapshot& FSettings;
  TAuthStatusCallback FStatus;
  std::unique_ptr<TDigestVerifier> FDigest;
  std::unique_ptr<TNtlmAccounts> FAccounts;
  TLogonThrottle FThrottle;
};

}  // namespace qv
