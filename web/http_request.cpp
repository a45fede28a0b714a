#include "web/http_request.h"

#include "web/ascii_text.h"

namespace qv {

std::string THttpRequest::Header(std::string_view AName) const {
  for (auto it = Headers.rbegin(); it != Headers.rend(); ++it) {
    if (SameTextAscii(it->first, AName)) return it->second;
  }
  return std::string();
}

bool THttpRequest::HasHeader(std::string_view AName) const {
  for (const auto& h : Headers) {
    if (SameTextAscii(h.first, AName)) return true;
  }
  return false;
}

void THttpRequest::SetTarget(std::string_view ATarget) {
  Target = std::string(ATarget);
  size_t q = ATarget.find('?');
  if (q == std::string_view::npos) {
    Path = Target;
    Params.clear();
  } else {
    Path = std::string(ATarget.substr(0, q));
    Params = std::string(ATarget.substr(q + 1));
  }
}

}  // namespace qv
