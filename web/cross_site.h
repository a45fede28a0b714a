#pragma once
// Requests that act on the desktop are refused when the browser marks them as coming from
// another site: otherwise any page a signed-in person visits could drive their pointer with
// the browser's stored credentials.

#include "web/http_request.h"

namespace qv {

// True for "Sec-Fetch-Site: cross-site", and for an Origin other than "http://" followed by
// the request's Host value (compared ignoring the case of A to Z).
bool IsCrossSiteRequest(const THttpRequest& ARequest);

}  // namespace qv
