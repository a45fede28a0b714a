#include "tests/auth/ntlm_test_client.h"

#include "platform/text/utf16.h"
#include "web/auth/auth_crypto.h"
#include "web/auth/ntlm_crypto.h"
#include "web/auth/ntlm_messages.h"
#include "web/auth/utf16_text.h"

namespace qv::test {
namespace {

void Put16(std::string& A, uint16_t v) {
  A += static_cast<char>(v & 0xFF);
  A += static_cast<char>(v >> 8);
}
void Put32(std::string& A, uint32_t v) {
  Put16(A, static_cast<uint16_t>(v & 0xFFFF));
  Put16(A, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const std::string& A, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(A[at]) | static_cast<uint8_t>(A[at + 1]) << 8);
}
uint32_t Get32(const std::string& A, size_t at) {
  return Get16(A, at) | Get16(A, at + 2) << 16;
}

std::string Utf16(const std::string& A) {
  return Utf16LeBytes(Utf8ToUtf16(A));
}

}  // namespace

std::string NtlmNegotiate() {
  std::string m("NTLMSSP\0", 8);
  Put32(m, 1);
  Put32(m, ntlm::kUnicode | ntlm::kOem | ntlm::kRequestTarget | ntlm::kNtlm | ntlm::kAlwaysSign |
               ntlm::kExtendedSessionSecurity | ntlm::k128 | ntlm::kKeyExchange | ntlm::k56);
  m.append(16, '\0');  // empty domain and workstation fields
  return m;
}

std::string NtlmAuthenticate(const std::string& ANegotiate, const std::string& AChallenge,
                             const TNtlmClientOptions& O) {
  std::string serverChallenge = AChallenge.substr(24, 8);
  uint32_t flags = Get32(AChallenge, 20);
  std::string info = AChallenge.substr(Get32(AChallenge, 44), Get16(AChallenge, 40));
  info.resize(info.size() - 4);  // drop the EOL pair
  if (O.Mic) {
    Put16(info, ntlm::kAvFlags);
    Put16(info, 4);
    Put32(info, ntlm::kAvFlagMicPresent);
  }
  if (!O.ChannelBinding.empty()) {
    Put16(info, ntlm::kAvChannelBindings);
    Put16(info, static_cast<uint16_t>(O.ChannelBinding.size()));
    info += O.ChannelBinding;
  }
  info.append(4, '\0');

  auth::TBytes key =
      ntlm::NtowfV2(ntlm::NtHash(O.Password), Utf8ToUtf16(O.User), Utf8ToUtf16(O.Domain));
  std::string blob("\x01\x01", 2);
  blob.append(6, '\0');
  blob.append(8, '\x11');  // time stamp
  blob.append(8, '\xaa');  // client challenge
  blob.append(4, '\0');
  blob += info;
  blob.append(4, '\0');
  auth::TBytes proof = auth::HmacMd5(key, serverChallenge + blob);
  std::string nt = std::string(auth::AsText(proof)) + blob;
  if (O.NtlmV1) nt = nt.substr(0, 24);
  std::string lm(24, '\0');
  auth::TBytes baseKey = auth::HmacMd5(key, auth::AsText(proof));
  auth::TBytes exported = baseKey;
  std::string encrypted;
  if (O.KeyExchange) {
    exported = auth::RandomBytes(16);
    encrypted = std::string(auth::AsText(auth::Rc4(baseKey, exported)));
  } else {
    flags &= ~ntlm::kKeyExchange;
  }

  std::string fields[] = {lm, nt, Utf16(O.Domain), Utf16(O.User), Utf16(O.Workstation), encrypted};
  const size_t header = O.Mic ? 88 : 64;
  std::string m("NTLMSSP\0", 8);
  Put32(m, 3);
  std::string payload;
  for (const auto& f : fields) {
    Put16(m, static_cast<uint16_t>(f.size()));
    Put16(m, static_cast<uint16_t>(f.size()));
    Put32(m, static_cast<uint32_t>(header + payload.size()));
    payload += f;
  }
  Put32(m, flags);
  if (O.Mic) {
    m += std::string("\x0a\x00\x63\x45\x00\x00\x00\x0f", 8);
    m.append(16, '\0');
  }
  m += payload;
  if (O.Mic) {
    auth::TBytes mic = ntlm::Mic(exported, ANegotiate, AChallenge, m);
    if (O.BreakMic) mic[0] ^= 1;
    m.replace(ntlm::kMicOffset, ntlm::kMicSize, auth::AsText(mic));
  }
  return m;
}

}  // namespace qv::test
