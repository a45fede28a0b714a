#include "web/auth/ntlm_winbind.h"

#include <cstring>

#include "platform/text/utf16.h"
#include "web/auth/utf16_text.h"

#ifdef QV_HAVE_WBCLIENT
extern "C" {  // the header declares no C linkage itself
#include <wbclient.h>
}
#endif

namespace qv::ntlm {

#ifdef QV_HAVE_WBCLIENT
namespace {
constexpr uint32_t kNtStatusNoLogonServers = 0xC000005E;
}

std::optional<TAccountAnswer> VerifyWithWinbind(const TNtlmLogon& ALogon) {
  std::string user = Utf16ToUtf8(ALogon.User);
  std::string domain = Utf16ToUtf8(ALogon.Domain);
  std::string workstation = Utf16ToUtf8(ALogon.Workstation);
  std::string nt = ALogon.NtResponse;
  std::string lm = ALogon.LmResponse;

  wbcAuthUserParams params{};
  params.account_name = user.c_str();
  params.domain_name = domain.c_str();
  params.workstation_name = workstation.c_str();
  params.parameter_control =
      WBC_MSV1_0_ALLOW_WORKSTATION_TRUST_ACCOUNT | WBC_MSV1_0_ALLOW_SERVER_TRUST_ACCOUNT;
  params.level = wbcAuthUserParams::WBC_AUTH_USER_LEVEL_RESPONSE;
  std::memcpy(params.password.response.challenge, ALogon.ServerChallenge.data(), 8);
  params.password.response.nt_length = static_cast<uint32_t>(nt.size());
  params.password.response.nt_data = reinterpret_cast<uint8_t*>(nt.data());
  params.password.response.lm_length = static_cast<uint32_t>(lm.size());
  params.password.response.lm_data = reinterpret_cast<uint8_t*>(lm.data());

  wbcAuthUserInfo* info = nullptr;
  wbcAuthErrorInfo* error = nullptr;
  wbcErr rc = wbcAuthenticateUserEx(&params, &info, &error);
  TAccountAnswer answer;
  if (rc == WBC_ERR_SUCCESS && info) {
    answer.Status = SEC_E_OK;
    answer.SessionBaseKey.assign(info->user_session_key, info->user_session_key + 16);
  } else if (rc == WBC_ERR_AUTH_ERROR && error) {
    answer.Status = error->nt_status == kNtStatusNoLogonServers ? SEC_E_NO_AUTHENTICATING_AUTHORITY
                                                                : SEC_E_LOGON_DENIED;
  } else if (rc == WBC_ERR_WINBIND_NOT_AVAILABLE) {
    wbcFreeMemory(info);
    wbcFreeMemory(error);
    return std::nullopt;
  } else {
    answer.Status = rc == WBC_ERR_DOMAIN_NOT_FOUND || rc == WBC_ERR_UNKNOWN_USER
                        ? SEC_E_LOGON_DENIED
                        : SEC_E_NO_AUTHENTICATING_AUTHORITY;
  }
  wbcFreeMemory(info);
  wbcFreeMemory(error);
  return answer;
}
#else
// Built without libwbclient: only the user file answers.
std::optional<TAccountAnswer> VerifyWithWinbind(const TNtlmLogon&) {
  return std::nullopt;
}
#endif

}  // namespace qv::ntlm
