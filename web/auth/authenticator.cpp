#include "web/auth/authenticator.h"

#include <chrono>

#include "platform/errors.h"
#include "platform/text/base64.h"
#include "web/auth/auth_header.h"
#include "web/auth/digest_verifier.h"
#include "web/auth/ntlm_accounts.h"
#include "web/auth/ntlm_session.h"
#include "web/auth/sspi_status.h"

namespace qv {
namespace {

const char kDeniedBody[] =
    "<HTML><HEAD><TITLE>401 Access Denied</TITLE></HEAD>"
    "<BODY><H1>401 Access Denied</H1>The requested URL requires "
    "authorization.<P></BODY></HTML>\r\n";

TAuthDecision Allow(std::string AUser = {}) {
  TAuthDecision d;
  d.Allowed = true;
  d.User = std::move(AUser);
  return d;
}

TAuthDecision Refuse(std::string AChallenge) {
  TAuthDecision d;
  d.Allowed = false;
  d.Headers.push_back({"WWW-Authenticate", std::move(AChallenge)});
  d.Body = kDeniedBody;
  return d;
}

// The credentials of the first Authorization header of the given scheme.
const std::string* FindCredentials(const TAuthRequest& ARequest, const char* AScheme,
                                   auth::TCredentials& AOut) {
  for (const auto& value : ARequest.Authorization) {
    AOut = auth::SplitCredentials(value);
    if (auth::SameWord(AOut.Scheme, AScheme)) return &AOut.Rest;
  }
  return nullptr;
}

int64_t SteadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TAuthDecision TooManyRequests(int64_t AWaitMs) {
  TAuthDecision d;
  d.Allowed = false;
  d.Status = 429;
  d.Reason = "Too Many Requests";
  d.Headers.push_back({"Retry-After", std::to_string((AWaitMs + 999) / 1000)});
  d.Body =
      "<HTML><HEAD><TITLE>429 Too Many Requests</TITLE></HEAD>"
      "<BODY><H1>429 Too Many Requests</H1>Too many failed logons from this address; "
      "try again later.<P></BODY></HTML>\r\n";
  return d;
}

}  // namespace

TAuthConnectionState::TAuthConnectionState() = default;
TAuthConnectionState::~TAuthConnectionState() = default;
TAuthConnectionState::TAuthConnectionState(TAuthConnectionState&&) noexcept = default;
TAuthConnectionState& TAuthConnectionState::operator=(TAuthConnectionState&&) noexcept = default;

TAuthenticator::TAuthenticator(const TAuthSnapshot& ASettings, TAuthStatusCallback AStatus,
                               const IClock& AClock, std::chrono::milliseconds ANonceLife,
                               TThrottlePeriods APeriods)
    : FSettings(ASettings),
      FStatus(std::move(AStatus)),
      FDigest(std::make_unique<TDigestVerifier>(AClock, ANonceLife)),
      FAccounts(std::make_unique<TNtlmAccounts>()),
      FThrottle(APeriods) {}

TAuthenticator::~TAuthenticator() = default;

void TAuthenticator::SetProxyPrefixes(std::vector<std::string> APrefixes) {
  FDigest->SetProxyPrefixes(std::move(APrefixes));
}

TAuthDecision TAuthenticator::Decide(const TAuthRequest& ARequest, TAuthConnectionState& AState) {
  TAuthSettings settings = FSettings.Get();
  if (settings.Mode == TAuthMode::None) return Allow();
  const int64_t now = SteadyNowMs();
  if (auto wait = FThrottle.LockedFor(ARequest.ClientAddress, now)) return TooManyRequests(*wait);
  bool failed = false;
  TAuthDecision d = settings.Mode == TAuthMode::Digest
                        ? DecideDigest(ARequest, settings, failed)
                        : DecideNtlm(ARequest, settings, AState, failed);
  if (failed) FThrottle.Failed(ARequest.ClientAddress, now);
  if (d.Allowed) FThrottle.Succeeded(ARequest.ClientAddress);
  return d;
}

TAuthDecision TAuthenticator::DecideDigest(const TAuthRequest& ARequest,
                                           const TAuthSettings& ASettings, bool& AFailed) {
  auth::TCredentials credentials;
  const std::string* rest = FindCredentials(ARequest, "Digest", credentials);
  if (!rest) return Refuse(FDigest->Challenge(false));
  switch (
      FDigest->Check(ARequest.Method, ARequest.Target, *rest, ASettings.User, ASettings.Password)) {
    case TDigestOutcome::Accepted:
      return Allow(ASettings.User);
    case TDigestOutcome::Stale:
      return Refuse(FDigest->Challenge(true));
    case TDigestOutcome::Refused:
      AFailed = true;
      break;
    case TDigestOutcome::Invalid:
    case TDigestOutcome::Replayed:
      break;
  }
  return Refuse(FDigest->Challenge(false));
}

TAuthDecision TAuthenticator::DecideNtlm(const TAuthRequest& ARequest,
                                         const TAuthSettings& ASettings,
                                         TAuthConnectionState& AState, bool& AFailed) {
  auth::TCredentials credentials;
  const std::string* rest = FindCredentials(ARequest, "NTLM", credentials);
  if (!AState.FNtlm) AState.FNtlm = std::make_unique<TNtlmSession>();
  TNtlmSession& session = *AState.FNtlm;
  if (!rest) {
    session.Reset();
    return Refuse("NTLM");
  }
  TNtlmStep step;
  if (auto token = Base64Decode(*rest); token && !token->empty()) {
    try {
      step = session.Accept(*token, ASettings.NtlmUserFile, *FAccounts, ARequest.ChannelBinding);
    } catch (const Exception&) {
      // The crypto library failed us (for example no legacy provider for MD4).
      session.Reset();
      step.Status = SEC_E_INTERNAL_ERROR;
    }
  } else {
    session.Reset();
    step.Status = SEC_E_INVALID_TOKEN;
  }
  switch (step.Kind) {
    case TNtlmStep::TKind::Challenge:
      return Refuse("NTLM " + Base64Encode(step.Challenge));
    case TNtlmStep::TKind::Accepted:
      return Allow(step.User);
    case TNtlmStep::TKind::Refused:
      break;
  }
  AFailed = step.Checked;
  if (FStatus) {
    if (auto line = FThrottle.StatusLine(ARequest.ClientAddress, SspiErrorDescription(step.Status),
                                         SteadyNowMs()))
      FStatus(*line);
  }
  return Refuse("NTLM");
}

}  // namespace qv
