#include "web/auth/authenticator.h"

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

}  // namespace

TAuthConnectionState::TAuthConnectionState() = default;
TAuthConnectionState::~TAuthConnectionState() = default;
TAuthConnectionState::TAuthConnectionState(TAuthConnectionState&&) noexcept = default;
TAuthConnectionState& TAuthConnectionState::operator=(TAuthConnectionState&&) noexcept = default;

TAuthenticator::TAuthenticator(const TAuthSnapshot& ASettings, TAuthStatusCallback AStatus,
                               const IClock& AClock, std::chrono::milliseconds ANonceLife)
    : FSettings(ASettings),
      FStatus(std::move(AStatus)),
      FDigest(std::make_unique<TDigestVerifier>(AClock, ANonceLife)),
      FAccounts(std::make_unique<TNtlmAccounts>()) {}

TAuthenticator::~TAuthenticator() = default;

TAuthDecision TAuthenticator::Decide(const TAuthRequest& ARequest, TAuthConnectionState& AState) {
  TAuthSettings settings = FSettings.Get();
  switch (settings.Mode) {
    case TAuthMode::Digest:
      return DecideDigest(ARequest, settings);
    case TAuthMode::Ntlm:
      return DecideNtlm(ARequest, settings, AState);
    case TAuthMode::None:
      break;
  }
  return Allow();
}

TAuthDecision TAuthenticator::DecideDigest(const TAuthRequest& ARequest,
                                           const TAuthSettings& ASettings) {
  auth::TCredentials credentials;
  const std::string* rest = FindCredentials(ARequest, "Digest", credentials);
  if (!rest) return Refuse(FDigest->Challenge(false));
  switch (
      FDigest->Check(ARequest.Method, ARequest.Target, *rest, ASettings.User, ASettings.Password)) {
    case TDigestOutcome::Accepted:
      return Allow(ASettings.User);
    case TDigestOutcome::Stale:
      return Refuse(FDigest->Challenge(true));
    case TDigestOutcome::Invalid:
    case TDigestOutcome::Refused:
    case TDigestOutcome::Replayed:
      break;
  }
  return Refuse(FDigest->Challenge(false));
}

TAuthDecision TAuthenticator::DecideNtlm(const TAuthRequest& ARequest,
                                         const TAuthSettings& ASettings,
                                         TAuthConnectionState& AState) {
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
      step = session.Accept(*token, ASettings.NtlmUserFile, *FAccounts);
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
  if (FStatus) FStatus(SspiErrorDescription(step.Status));
  return Refuse("NTLM");
}

}  // namespace qv
