#pragma once
// One connection's NTLM handshake: a NEGOTIATE is answered with a CHALLENGE, and the
// AUTHENTICATE that follows on the same connection ends the handshake, accepted or refused.
// Either way the session starts over, so every logon is a handshake of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "web/auth/ntlm_accounts.h"

namespace qv {

struct TNtlmStep {
  enum class TKind { Challenge, Accepted, Refused };
  TKind Kind = TKind::Refused;
  std::string Challenge;  // the CHALLENGE message, for TKind::Challenge
  uint32_t Status = 0;    // the security status, for TKind::Refused
  std::string User;       // "DOMAIN\user" as the client sent them, once read
  bool Checked = false;   // an AUTHENTICATE answered our challenge: a logon was tried
};

class TNtlmSession {
 public:
  // AMessage: the decoded token of an "Authorization: NTLM ..." header. AChannelBinding: on
  // a TLS connection of ours, the MD5 of the channel bindings of its certificate (RFC 5929
  // tls-server-end-point); a client that sends other bindings is refused.
  TNtlmStep Accept(std::string_view AMessage, const std::string& AUserFile,
                   TNtlmAccounts& AAccounts, std::string_view AChannelBinding = {});
  void Reset() { FChallenged = false; }

 private:
  TNtlmStep Challenge(std::string_view ANegotiate);
  TNtlmStep Authenticate(std::string_view AMessage, const std::string& AUserFile,
                         TNtlmAccounts& AAccounts, std::string_view AChannelBinding);

  bool FChallenged = false;
  bool FUnicode = true;
  uint32_t FFlags = 0;
  std::string FNegotiate;
  std::string FChallengeMessage;
  std::string FServerChallenge;
};

}  // namespace qv
