#pragma once
// One request as the routing sees it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

struct THttpRequest {
  std::string Method;   // upper-cased
  std::string Target;   // as sent
  std::string Path;     // the target up to its first "?", as sent
  std::string Params;   // the text after the first "?", as sent; empty without one
  std::string Version;  // "HTTP/1.1", "HTTP/1.0", ...
  std::vector<std::pair<std::string, std::string>> Headers;  // in arrival order
  std::string Body;

  // The value of the last header named AName (ignoring the case of A to Z); empty when
  // absent.
  std::string Header(std::string_view AName) const;
  bool HasHeader(std::string_view AName) const;

  // Splits ATarget into Target, Path and Params.
  void SetTarget(std::string_view ATarget);
};

}  // namespace qv
