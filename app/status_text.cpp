#include "app/status_text.h"

namespace qv {

std::string NoAuthenticationWarning(const std::string& APort) {
  return "Warning: authentication is None: anyone who can reach port " + APort +
         " on any network interface of this machine can watch and control this desktop";
}

}  // namespace qv
