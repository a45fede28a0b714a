#pragma once
// Which requests this server takes from whom.
//
// DNS rebinding: a page of evil.example whose name is later pointed at this machine would be
// same-origin with the desktop. Its requests still carry "Host: evil.example", so only Host
// values that name this machine (an address, localhost, its own names) or that the settings
// allow (AllowedHosts) are served.
//
// Cross-site requests: a page of another site, opened by someone signed in here, could drive
// the desktop or read it with the browser's stored credentials. Every request that acts on the
// desktop, reads it or changes the shared client options must come from this server's own
// origin (or one that AllowedOrigins lists, as a reverse proxy in front needs): judged by
// Sec-Fetch-Site when the browser sends it, else by Origin, else by Referer. Requests without
// any of them (curl, scripts) pass.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_answer.h"
#include "web/http_request.h"

namespace qv {

// A Host header value, split. Host is lower case, without a trailing dot and, for IPv6,
// without brackets.
struct THostPort {
  std::string Host;
  std::optional<uint16_t> Port;
  bool IsAddress = false;  // an IPv4 or (bracketed) IPv6 literal
};
std::optional<THostPort> ParseHostHeader(std::string_view AValue);

// An origin "scheme://host[:port]", normalised: lower case, the scheme's default port filled
// in. Nothing for "null", an unknown scheme or anything else that is not an origin.
struct TOrigin {
  std::string Scheme;  // "http" or "https"
  std::string Host;
  uint16_t Port = 0;
  bool operator==(const TOrigin&) const = default;
};
std::optional<TOrigin> ParseOrigin(std::string_view AValue);
// The origin of a URL (a Referer value): its scheme, host and port; nothing when unreadable.
std::optional<TOrigin> OriginOfUrl(std::string_view AUrl);

// Comma-separated names, each trimmed of blanks; empty items dropped.
std::vector<std::string> SplitCommaList(std::string_view AText);

// The items of an AllowedOrigins value that are no origin (ForThisMachine leaves them out),
// for a warning: "desk.example.org" without its scheme would otherwise refuse the proxy's
// pages without a word.
std::vector<std::string> UnreadableOrigins(std::string_view AAllowedOrigins);

struct TRequestRules {
  // Host names served besides addresses and localhost: this machine's names and the key
  // AllowedHosts ("*.example.org" is example.org and every name below it). Lower case.
  std::vector<std::string> Hosts;
  // Origins other than the request's own that may act on the desktop (AllowedOrigins).
  std::vector<TOrigin> Origins;

  // This machine's names (short, fully qualified and with ".local") plus the values of the
  // keys AllowedHosts and AllowedOrigins.
  static TRequestRules ForThisMachine(std::string_view AAllowedHosts,
                                      std::string_view AAllowedOrigins);
};

enum class TRequestVerdict {
  Pass,
  Duplicated,   // two Host, Origin, Referer or Sec-Fetch-Site headers: 400
  ForeignHost,  // a Host that is not one of ours: 403 naming AllowedHosts
  CrossSite,    // from another site's page: 403
};

// The verdict for ARequest, received over AScheme ("http" or "https"). AActs: the request
// acts on the desktop, reads it or changes the client options (every endpoint but the static
// files and the plain page); only those are judged by their origin.
TRequestVerdict JudgeRequest(const THttpRequest& ARequest, std::string_view AScheme,
                             const TRequestRules& ARules, bool AActs);

// Whether AOrigin (an Origin header's value) is ARequest's own origin over AScheme, or one that
// ARules allow.
bool IsOwnOrigin(std::string_view AOrigin, const THttpRequest& ARequest, std::string_view AScheme,
                 const TRequestRules& ARules);

// The refusal answer of a verdict other than Pass.
THttpAnswer VerdictAnswer(TRequestVerdict AVerdict);

}  // namespace qv
