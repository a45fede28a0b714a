#pragma once
// Winbind as an account source: on a Samba member (or a standalone Samba with winbindd), the
// domain's and the machine's accounts validate the NTLMv2 response themselves. Needs access
// to winbindd's privileged pipe (root, or the group winbindd_priv).

#include <optional>

#include "web/auth/ntlm_logon.h"

namespace qv::ntlm {

// nullopt when winbind cannot be asked (not built in, daemon not running, no access).
std::optional<TAccountAnswer> VerifyWithWinbind(const TNtlmLogon& ALogon);

}  // namespace qv::ntlm
