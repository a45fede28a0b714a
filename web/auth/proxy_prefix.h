#pragma once
// Paths under which a reverse proxy publishes this server and which it strips before passing
// a request on (key ProxyPathPrefix): the browser asks the proxy for "/a/json", the server is
// asked for "/json". Digest signs the address the browser asked for, so its "uri" names the
// prefixed path; only a prefix the settings name makes such a uri this request's own.

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace qv {

class EProxyPrefixError : public Exception {
 public:
  explicit EProxyPrefixError(const std::string& AMessage)
      : Exception("EProxyPrefixError", AMessage) {}
};

// Comma-separated prefixes, each "/" and one or more path segments of letters, digits and
// "-._~" (not "." or ".."), a trailing "/" dropped. Throws EProxyPrefixError for any other.
std::vector<std::string> ParseProxyPrefixes(std::string_view AText);

// Whether a Digest "uri" names the request target ATarget: it is ATarget itself, or one of
// APrefixes followed by ATarget.
bool UriNamesTarget(std::string_view AUri, std::string_view ATarget,
                    const std::vector<std::string>& APrefixes);

}  // namespace qv
