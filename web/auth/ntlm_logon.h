#pragma once
// One NTLM logon as an account source sees it, and the source's answer.

#include <cstdint>
#include <string>

#include "web/auth/auth_crypto.h"
#include "web/auth/sspi_status.h"

namespace qv::ntlm {

struct TNtlmLogon {
  std::u16string User;  // as the client sent them
  std::u16string Domain;
  std::u16string Workstation;
  std::string ServerChallenge;  // 8 bytes
  std::string NtResponse;       // NTLMv2: proof and blob
  std::string LmResponse;
};

struct TAccountAnswer {
  uint32_t Status = SEC_E_LOGON_DENIED;
  auth::TBytes SessionBaseKey;  // when Status is SEC_E_OK
};

}  // namespace qv::ntlm
