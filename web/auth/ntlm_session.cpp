#include "web/auth/ntlm_session.h"

#include <unistd.h>

#include <chrono>

#include "platform/text/utf16.h"
#include "web/auth/ntlm_crypto.h"
#include "web/auth/ntlm_messages.h"
#include "web/auth/utf16_text.h"

namespace qv {
namespace {

constexpr size_t kNtlmV1ResponseSize = 24;

std::string HostName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

uint64_t FileTimeNow() {
  using namespace std::chrono;
  constexpr uint64_t kEpochDifference = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
  auto since = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return kEpochDifference + static_cast<uint64_t>(since) * 10;
}

TNtlmStep Refused(uint32_t AStatus, std::string AUser = {}) {
  TNtlmStep step;
  step.Kind = TNtlmStep::TKind::Refused;
  step.Status = AStatus;
  step.User = std::move(AUser);
  return step;
}

}  // namespace

TNtlmStep TNtlmSession::Accept(std::string_view AMessage, const std::string& AUserFile,
                               TNtlmAccounts& AAccounts, std::string_view AChannelBinding) {
  switch (ntlm::MessageType(AMessage)) {
    case 1:
      return Challenge(AMessage);
    case 3: {
      TNtlmStep step = FChallenged ? Authenticate(AMessage, AUserFile, AAccounts, AChannelBinding)
                                   : Refused(SEC_E_OUT_OF_SEQUENCE);
      step.Checked = FChallenged;
      Reset();
      return step;
    }
    default:
      Reset();
      return Refused(SEC_E_INVALID_TOKEN);
  }
}

TNtlmStep TNtlmSession::Challenge(std::string_view ANegotiate) {
  auto flags = ntlm::ParseNegotiateFlags(ANegotiate);
  if (!flags) {
    Reset();
    return Refused(SEC_E_INVALID_TOKEN);
  }
  std::string host = HostName();
  std::string netbios = host.substr(0, std::min<size_t>(host.find('.'), 15));
  ntlm::TChallengeInput input;
  input.ClientFlags = *flags;
  input.ServerChallenge = std::string(auth::AsText(auth::RandomBytes(8)));
  input.ComputerName = auth::UpperCase(Utf8ToUtf16(netbios));
  input.DnsName = Utf8ToUtf16(host);
  input.FileTime = FileTimeNow();
  ntlm::TChallenge challenge = ntlm::BuildChallenge(input);

  FChallenged = true;
  FUnicode = challenge.Flags & ntlm::kUnicode;
  FFlags = challenge.Flags;
  FNegotiate = std::string(ANegotiate);
  FChallengeMessage = challenge.Message;
  FServerChallenge = input.ServerChallenge;
  TNtlmStep step;
  step.Kind = TNtlmStep::TKind::Challenge;
  step.Challenge = challenge.Message;
  return step;
}

TNtlmStep TNtlmSession::Authenticate(std::string_view AMessage, const std::string& AUserFile,
                                     TNtlmAccounts& AAccounts, std::string_view AChannelBinding) {
  auto message = ntlm::ParseAuthenticate(AMessage, FUnicode);
  if (!message) return Refused(SEC_E_INVALID_TOKEN);
  std::string who = Utf16ToUtf8(message->Domain) + "\\" + Utf16ToUtf8(message->User);

  // Refused before any account source is asked.
  if (message->User.empty() || message->Domain == u"SomeDomain")
    return Refused(SEC_E_LOGON_DENIED, who);
  // LM and NTLMv1 responses are too weak to accept.
  if (message->NtResponse.size() <= kNtlmV1ResponseSize) return Refused(SEC_E_LOGON_DENIED, who);

  ntlm::TNtlmLogon logon{message->User,    message->Domain,     message->Workstation,
                         FServerChallenge, message->NtResponse, message->LmResponse};
  ntlm::TAccountAnswer answer = AAccounts.Verify(logon, AUserFile);
  if (answer.Status != SEC_E_OK) return Refused(answer.Status, who);

  if (message->HasMic) {
    bool keyExchange = (FFlags & ntlm::kKeyExchange) && (message->Flags & ntlm::kKeyExchange);
    auth::TBytes exported =
        ntlm::ExportedSessionKey(answer.SessionBaseKey, message->EncryptedSessionKey, keyExchange);
    std::string zeroed(AMessage);
    zeroed.replace(ntlm::kMicOffset, ntlm::kMicSize, ntlm::kMicSize, '\0');
    auth::TBytes mic = ntlm::Mic(exported, FNegotiate, FChallengeMessage, zeroed);
    if (!auth::ConstantTimeEqual(auth::AsText(mic), message->Mic))
      return Refused(SEC_E_MESSAGE_ALTERED, who);
  }
  // The bindings lie inside the proof just verified, so a logon relayed from another TLS
  // channel (another certificate) cannot carry ours. All zeros means the client has none.
  if (!AChannelBinding.empty()) {
    auto sent = ntlm::FindAvPair(message->NtResponse, ntlm::kAvChannelBindings);
    if (sent && sent->find_first_not_of('\0') != std::string::npos &&
        !auth::ConstantTimeEqual(*sent, AChannelBinding))
      return Refused(SEC_E_BAD_BINDINGS, who);
  }
  TNtlmStep step;
  step.Kind = TNtlmStep::TKind::Accepted;
  step.User = who;
  return step;
}

}  // namespace qv
