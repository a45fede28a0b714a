#include "web/auth/ntlm_crypto.h"

#include "platform/text/utf16.h"
#include "web/auth/utf16_text.h"

namespace qv::ntlm {
namespace {
constexpr size_t kProofSize = 16;
constexpr size_t kMinBlob = 28;  // RespType .. Reserved3, before the AV pairs
}  // namespace

TBytes NtHash(std::string_view APasswordUtf8) {
  return auth::Md4(Utf16LeBytes(Utf8ToUtf16(APasswordUtf8)));
}

TBytes NtowfV2(const TBytes& ANtHash, const std::u16string& AUser, const std::u16string& ADomain) {
  return auth::HmacMd5(ANtHash, Utf16LeBytes(auth::UpperCase(AUser) + ADomain));
}

std::optional<TBytes> VerifyNtlmV2(const TBytes& AResponseKey, std::string_view AServerChallenge,
                                   std::string_view ANtResponse) {
  if (ANtResponse.size() < kProofSize + kMinBlob || AServerChallenge.size() != 8)
    return std::nullopt;
  std::string_view blob = ANtResponse.substr(kProofSize);
  if (blob[0] != 1 || blob[1] != 1) return std::nullopt;
  TBytes proof = auth::HmacMd5(AResponseKey, std::string(AServerChallenge) + std::string(blob));
  if (!auth::ConstantTimeEqual(auth::AsText(proof), ANtResponse.substr(0, kProofSize)))
    return std::nullopt;
  return auth::HmacMd5(AResponseKey, auth::AsText(proof));
}

TBytes ExportedSessionKey(const TBytes& ASessionBaseKey, std::string_view AEncryptedKey,
                          bool AKeyExchange) {
  if (!AKeyExchange || AEncryptedKey.size() != 16) return ASessionBaseKey;
  return auth::Rc4(ASessionBaseKey, TBytes(AEncryptedKey.begin(), AEncryptedKey.end()));
}

TBytes Mic(const TBytes& AExportedKey, std::string_view ANegotiate, std::string_view AChallenge,
           std::string_view AAuthenticateWithZeroMic) {
  return auth::HmacMd5(AExportedKey, std::string(ANegotiate) + std::string(AChallenge) +
                                         std::string(AAuthenticateWithZeroMic));
}

}  // namespace qv::ntlm
