#include "web/auth/sspi_status.h"

#include <cstdio>

namespace qv {
namespace {

const char* Sentence(uint32_t AStatus) {
  switch (AStatus) {
    case SEC_E_INVALID_TOKEN:
      return "The token supplied to the function is invalid.";
    case SEC_E_LOGON_DENIED:
      return "The logon attempt failed.";
    case SEC_E_MESSAGE_ALTERED:
      return "The message or signature supplied for verification has been altered.";
    case SEC_E_OUT_OF_SEQUENCE:
      return "The message supplied for verification is out of sequence.";
    case SEC_E_NO_AUTHENTICATING_AUTHORITY:
      return "No authority could be contacted for authentication.";
    case SEC_E_INTERNAL_ERROR:
      return "The Local Security Authority cannot be contacted.";
    case SEC_E_BAD_BINDINGS:
      return "Client's supplied SSPI channel bindings were incorrect.";
    default:
      return "The security package reported an error.";
  }
}

}  // namespace

std::string SspiErrorDescription(uint32_t AStatus) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", AStatus);
  return std::string(Sentence(AStatus)) + " Error: 0x" + code;
}

}  // namespace qv
