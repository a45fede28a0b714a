#include "web/cross_site.h"

#include "web/ascii_text.h"

namespace qv {

bool IsCrossSiteRequest(const THttpRequest& ARequest) {
  if (SameTextAscii(ARequest.Header("Sec-Fetch-Site"), "cross-site")) return true;
  if (!ARequest.HasHeader("Origin")) return false;
  return !SameTextAscii(ARequest.Header("Origin"), "http://" + ARequest.Header("Host"));
}

}  // namespace qv
