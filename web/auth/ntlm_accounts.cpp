#include "web/auth/ntlm_accounts.h"

#include <cstdlib>

#include "web/auth/ntlm_crypto.h"
#include "web/auth/ntlm_user_file.h"
#include "web/auth/ntlm_winbind.h"

namespace qv {

ntlm::TAccountAnswer TNtlmAccounts::Verify(const ntlm::TNtlmLogon& ALogon,
                                           const std::string& AUserFile) {
  std::string path = AUserFile;
  if (path.empty())
    if (const char* env = std::getenv("NTLM_USER_FILE")) path = env;

  bool answered = false;
  if (!path.empty()) {
    if (auto entries = ntlm::ReadUserFile(path)) {
      answered = true;
      auto candidates = ntlm::MatchingEntries(*entries, ALogon);
      for (const auto* entry : candidates) {
        auth::TBytes key = ntlm::NtowfV2(entry->NtHash, ALogon.User, ALogon.Domain);
        if (auto baseKey = ntlm::VerifyNtlmV2(key, ALogon.ServerChallenge, ALogon.NtResponse))
          return {SEC_E_OK, *baseKey};
      }
      if (!candidates.empty()) return {SEC_E_LOGON_DENIED, {}};
    }
  }
  if (auto answer = ntlm::VerifyWithWinbind(ALogon)) return *answer;
  return {answered ? SEC_E_LOGON_DENIED : SEC_E_NO_AUTHENTICATING_AUTHORITY, {}};
}

}  // namespace qv
