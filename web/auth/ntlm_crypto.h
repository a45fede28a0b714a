#pragma once
// NTLMv2 as MS-NLMP 3.3.2 computes it: the NT hash, NTOWFv2, the NT proof with its session
// base key, the key exchange and the message integrity code.

#include <optional>
#include <string>
#include <string_view>

#include "web/auth/auth_crypto.h"

namespace qv::ntlm {

using auth::TBytes;

TBytes NtHash(std::string_view APasswordUtf8);  // MD4 of the UTF-16LE password
// From the names as the client sent them: the user name upper-cased, the domain unchanged.
TBytes NtowfV2(const TBytes& ANtHash, const std::u16string& AUser, const std::u16string& ADomain);
// The session base key when ANtResponse is a correct NTLMv2 response to AServerChallenge.
std::optional<TBytes> VerifyNtlmV2(const TBytes& AResponseKey, std::string_view AServerChallenge,
                                   std::string_view ANtResponse);
// The exported session key: the client's random key when it sent one (key exchange), else
// the key exchange key itself.
TBytes ExportedSessionKey(const TBytes& ASessionBaseKey, std::string_view AEncryptedKey,
                          bool AKeyExchange);
TBytes Mic(const TBytes& AExportedKey, std::string_view ANegotiate, std::string_view AChallenge,
           std::string_view AAuthenticateWithZeroMic);

}  // namespace qv::ntlm
