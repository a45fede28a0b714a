#pragma once
// The security-package status codes that a Windows server reports for NTLM logons, and the
// status-line text made from them: the error's sentence, then "Error: 0x" and eight hex digits.

#include <cstdint>
#include <string>

namespace qv {

enum TSspiStatus : uint32_t {
  SEC_E_OK = 0,
  SEC_E_INVALID_TOKEN = 0x80090308,
  SEC_E_LOGON_DENIED = 0x8009030C,
  SEC_E_MESSAGE_ALTERED = 0x8009030F,
  SEC_E_OUT_OF_SEQUENCE = 0x80090310,
  SEC_E_NO_AUTHENTICATING_AUTHORITY = 0x80090311,
  SEC_E_INTERNAL_ERROR = 0x80090304,
  SEC_E_BAD_BINDINGS = 0x80090346,
};

std::string SspiErrorDescription(uint32_t AStatus);

}  // namespace qv
