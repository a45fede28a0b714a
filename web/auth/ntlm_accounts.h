#pragma once
// The account sources of NTLM logons, asked in order: the user file (when one is named), then
// winbind. The first source that knows the user decides.

#include <string>

#include "web/auth/ntlm_logon.h"

namespace qv {

class TNtlmAccounts {
 public:
  // AUserFile: the settings' file; when empty, the environment's NTLM_USER_FILE.
  ntlm::TAccountAnswer Verify(const ntlm::TNtlmLogon& ALogon, const std::string& AUserFile);
};

}  // namespace qv
