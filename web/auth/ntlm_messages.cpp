#include "web/auth/ntlm_messages.h"

#include <algorithm>

#include "platform/text/utf16.h"
#include "web/auth/utf16_text.h"

namespace qv::ntlm {
namespace {

constexpr std::string_view kSignature("NTLMSSP\0", 8);
constexpr size_t kAuthenticateHeader = 64;
constexpr size_t kBlobHeader = 28;  // RespType .. Reserved3 of the NTLMv2 client challenge
constexpr size_t kProofSize = 16;

uint16_t Get16(std::string_view A, size_t AAt) {
  return static_cast<uint16_t>(static_cast<uint8_t>(A[AAt]) | static_cast<uint8_t>(A[AAt + 1])
                                                                  << 8);
}
uint32_t Get32(std::string_view A, size_t AAt) {
  return static_cast<uint32_t>(Get16(A, AAt)) | static_cast<uint32_t>(Get16(A, AAt + 2)) << 16;
}
void Put16(std::string& A, uint16_t AValue) {
  A += static_cast<char>(AValue & 0xFF);
  A += static_cast<char>(AValue >> 8);
}
void Put32(std::string& A, uint32_t AValue) {
  Put16(A, static_cast<uint16_t>(AValue & 0xFFFF));
  Put16(A, static_cast<uint16_t>(AValue >> 16));
}
struct TField {
  uint32_t Offset = 0;
  uint16_t Length = 0;
};

// A security buffer's (length, max length, offset) at AAt, checked to lie in the message.
std::optional<TField> ReadField(std::string_view AMessage, size_t AAt) {
  const size_t n = AMessage.size();
  TField f;
  f.Length = Get16(AMessage, AAt);
  f.Offset = Get32(AMessage, AAt + 4);
  if (!(f.Offset <= n && f.Length <= n - f.Offset)) return std::nullopt;
  return f;
}

void AddAvPair(std::string& A, uint16_t AId, std::string_view AValue) {
  Put16(A, AId);
  Put16(A, static_cast<uint16_t>(AValue.size()));
  A += AValue;
}

std::u16string ReadText(std::string_view ABytes, bool AUnicode) {
  return AUnicode ? FromUtf16LeBytes(ABytes) : auth::FromLatin1(ABytes);
}

}  // namespace

uint32_t MessageType(std::string_view AMessage) {
  if (AMessage.size() < 12 || AMessage.substr(0, 8) != kSignature) return 0;
  uint32_t type = Get32(AMessage, 8);
  return type >= 1 && type <= 3 ? type : 0;
}

std::optional<uint32_t> ParseNegotiateFlags(std::string_view AMessage) {
  if (AMessage.size() < 16 || MessageType(AMessage) != 1) return std::nullopt;
  return Get32(AMessage, 12);
}

TChallenge BuildChallenge(const TChallengeInput& AInput) {
  const uint32_t asked = AInput.ClientFlags;
  uint32_t flags = kRequestTarget | kNtlm | kTargetTypeServer | kTargetInfo | kVersion;
  flags |= (asked & kUnicode) ? kUnicode : kOem;
  flags |=
      asked & (kSign | kSeal | kAlwaysSign | kExtendedSessionSecurity | k128 | kKeyExchange | k56);
  const bool unicode = flags & kUnicode;

  std::string target =
      unicode ? Utf16LeBytes(AInput.ComputerName) : Utf16ToUtf8(AInput.ComputerName);
  std::string info;
  AddAvPair(info, kAvNbDomainName, Utf16LeBytes(AInput.ComputerName));
  AddAvPair(info, kAvNbComputerName, Utf16LeBytes(AInput.ComputerName));
  AddAvPair(info, kAvDnsDomainName, Utf16LeBytes(AInput.DnsName));
  AddAvPair(info, kAvDnsComputerName, Utf16LeBytes(AInput.DnsName));
  std::string stamp;
  Put32(stamp, static_cast<uint32_t>(AInput.FileTime & 0xFFFFFFFF));
  Put32(stamp, static_cast<uint32_t>(AInput.FileTime >> 32));
  AddAvPair(info, kAvTimestamp, stamp);
  AddAvPair(info, kAvEol, "");

  constexpr size_t kHeader = 56;
  std::string m(kSignature);
  Put32(m, 2);
  Put16(m, static_cast<uint16_t>(target.size()));
  Put16(m, static_cast<uint16_t>(target.size()));
  Put32(m, kHeader);
  Put32(m, flags);
  m += AInput.ServerChallenge.substr(0, 8);
  m.append(8, '\0');
  Put16(m, static_cast<uint16_t>(info.size()));
  Put16(m, static_cast<uint16_t>(info.size()));
  Put32(m, static_cast<uint32_t>(kHeader + target.size()));
  // Version 10.0, build 17763, NTLM revision 15.
  m += std::string("\x0a\x00\x63\x45\x00\x00\x00\x0f", 8);
  m += target;
  m += info;
  return {m, flags};
}

std::optional<std::string> FindAvPair(std::string_view ANtResponse, uint16_t AId) {
  if (ANtResponse.size() < kProofSize + kBlobHeader) return std::nullopt;
  std::string_view list = ANtResponse.substr(kProofSize + kBlobHeader);
  size_t pos = 0;
  while (list.size() - pos >= 4) {
    uint16_t id = Get16(list, pos);
    uint16_t len = Get16(list, pos + 2);
    pos += 4;
    if (len > list.size() - pos) return std::nullopt;
    if (id == kAvEol) return std::nullopt;
    if (id == AId) return std::string(list.substr(pos, len));
    pos += len;
  }
  return std::nullopt;
}

std::optional<TAuthenticateMessage> ParseAuthenticate(std::string_view AMessage, bool AUnicode) {
  const size_t n = AMessage.size();
  if (n < kAuthenticateHeader || MessageType(AMessage) != 3) return std::nullopt;
  TAuthenticateMessage out;
  std::string* bytes[] = {&out.LmResponse, &out.NtResponse, nullptr,
                          nullptr,         nullptr,         &out.EncryptedSessionKey};
  std::u16string* texts[] = {nullptr, nullptr, &out.Domain, &out.User, &out.Workstation, nullptr};
  size_t payloadStart = n;
  for (size_t i = 0; i < 6; ++i) {
    auto field = ReadField(AMessage, 12 + 8 * i);
    if (!field) return std::nullopt;
    std::string_view value = AMessage.substr(field->Offset, field->Length);
    if (field->Length) {
      if (field->Offset < kAuthenticateHeader) return std::nullopt;
      payloadStart = std::min<size_t>(payloadStart, field->Offset);
    }
    if (bytes[i]) *bytes[i] = std::string(value);
    if (texts[i]) {
      if (AUnicode && value.size() % 2) return std::nullopt;
      *texts[i] = ReadText(value, AUnicode);
    }
  }
  out.Flags = Get32(AMessage, 60);

  if (auto avFlags = FindAvPair(out.NtResponse, kAvFlags)) {
    if (avFlags->size() != 4) return std::nullopt;
    out.HasMic = Get32(*avFlags, 0) & kAvFlagMicPresent;
  }
  if (out.HasMic) {
    if (payloadStart < kMicOffset + kMicSize || n < kMicOffset + kMicSize) return std::nullopt;
    out.Mic = std::string(AMessage.substr(kMicOffset, kMicSize));
  }
  return out;
}

}  // namespace qv::ntlm
