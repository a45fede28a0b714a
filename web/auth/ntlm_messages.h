#pragma once
// The three NTLM messages: NEGOTIATE read, CHALLENGE written, AUTHENTICATE read. The reader
// trusts nothing in a message: every buffer is checked against the message length before it
// is touched, and the layout is taken from the offsets, never guessed from the flags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::ntlm {

enum TNegotiateFlag : uint32_t {
  kUnicode = 0x00000001,
  kOem = 0x00000002,
  kRequestTarget = 0x00000004,
  kSign = 0x00000010,
  kSeal = 0x00000020,
  kNtlm = 0x00000200,
  kAlwaysSign = 0x00008000,
  kTargetTypeServer = 0x00020000,
  kExtendedSessionSecurity = 0x00080000,
  kTargetInfo = 0x00800000,
  kVersion = 0x02000000,
  k128 = 0x20000000,
  kKeyExchange = 0x40000000,
  k56 = 0x80000000,
};

enum TAvId : uint16_t {
  kAvEol = 0,
  kAvNbComputerName = 1,
  kAvNbDomainName = 2,
  kAvDnsComputerName = 3,
  kAvDnsDomainName = 4,
  kAvFlags = 6,
  kAvTimestamp = 7,
  kAvChannelBindings = 10,
};
constexpr uint32_t kAvFlagMicPresent = 0x2;
constexpr size_t kMicOffset = 72;
constexpr size_t kMicSize = 16;

// 1, 2 or 3 for a message with the NTLMSSP signature, 0 otherwise.
uint32_t MessageType(std::string_view AMessage);

std::optional<uint32_t> ParseNegotiateFlags(std::string_view AMessage);

struct TChallengeInput {
  uint32_t ClientFlags = 0;
  std::string ServerChallenge;  // 8 bytes
  std::u16string ComputerName;  // NetBIOS name, upper case
  std::u16string DnsName;
  uint64_t FileTime = 0;  // 100 ns since 1601, UTC
};
struct TChallenge {
  std::string Message;
  uint32_t Flags = 0;
};
TChallenge BuildChallenge(const TChallengeInput& AInput);

struct TAuthenticateMessage {
  std::string LmResponse;
  std::string NtResponse;
  std::u16string Domain;
  std::u16string User;
  std::u16string Workstation;
  std::string EncryptedSessionKey;
  uint32_t Flags = 0;
  bool HasMic = false;  // the client's NTLMv2 blob says a MIC is at kMicOffset
  std::string Mic;
};
// AUnicode: whether the CHALLENGE we sent chose Unicode strings.
std::optional<TAuthenticateMessage> ParseAuthenticate(std::string_view AMessage, bool AUnicode);

// The value of one AV pair in an NTLMv2 response's blob (after its 16-byte proof and
// 28-byte header), or nullopt when absent or when the list is malformed.
std::optional<std::string> FindAvPair(std::string_view ANtResponse, uint16_t AId);

}  // namespace qv::ntlm
