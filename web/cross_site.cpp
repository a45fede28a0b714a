#include "web/cross_site.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>

#include "web/ascii_text.h"
#include "web/error_answers.h"

namespace qv {
namespace {

std::string Lower(std::string_view A) {
  std::string s(A);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::optional<uint16_t> ParsePortText(std::string_view A) {
  if (A.empty() || A.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : A) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

// A DNS name as a Host may carry one: letters, digits, "-", "_" and dots between labels.
bool IsHostName(std::string_view A) {
  if (A.empty() || A.size() > 253 || A.front() == '.' || A.back() == '.') return false;
  char prev = '.';
  for (char c : A) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    if (!ok || (c == '.' && prev == '.')) return false;
    prev = c;
  }
  return true;
}

uint16_t DefaultPort(std::string_view AScheme) {
  return AScheme == "https" ? 443 : 80;
}

bool MatchesHostRule(const std::string& AHost, const std::string& ARule) {
  if (ARule.starts_with("*.")) {
    std::string_view domain = std::string_view(ARule).substr(2);
    if (AHost == domain) return true;
    return AHost.size() > domain.size() + 1 && AHost.ends_with(domain) &&
           AHost[AHost.size() - domain.size() - 1] == '.';
  }
  return AHost == ARule;
}

int CountHeader(const THttpRequest& ARequest, std::string_view AName) {
  int n = 0;
  for (const auto& h : ARequest.Headers)
    if (SameTextAscii(h.first, AName)) ++n;
  return n;
}

// The request's own origin: the connection's scheme with the Host it names.
std::optional<TOrigin> OwnOrigin(const THttpRequest& ARequest, std::string_view AScheme) {
  auto host = ParseHostHeader(ARequest.Header("Host"));
  if (!host) return std::nullopt;
  return TOrigin{std::string(AScheme), host->Host, host->Port.value_or(DefaultPort(AScheme))};
}

bool IsOurs(const std::optional<TOrigin>& AOrigin, const THttpRequest& ARequest,
            std::string_view AScheme, const TRequestRules& ARules) {
  if (!AOrigin) return false;
  if (AOrigin == OwnOrigin(ARequest, AScheme)) return true;
  return std::find(ARules.Origins.begin(), ARules.Origins.end(), *AOrigin) != ARules.Origins.end();
}

}  // namespace

bool IsOwnOrigin(std::string_view AOrigin, const THttpRequest& ARequest, std::string_view AScheme,
                 const TRequestRules& ARules) {
  return IsOurs(ParseOrigin(AOrigin), ARequest, AScheme, ARules);
}

std::optional<THostPort> ParseHostHeader(std::string_view AValue) {
  THostPort out;
  std::string_view rest;
  if (AValue.starts_with('[')) {
    size_t close = AValue.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string inner(AValue.substr(1, close - 1));
    in6_addr a6{};
    if (inet_pton(AF_INET6, inner.c_str(), &a6) != 1) return std::nullopt;
    out.Host = Lower(inner);
    out.IsAddress = true;
    rest = AValue.substr(close + 1);
  } else {
    size_t colon = AValue.find(':');
    std::string_view name = AValue.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : AValue.substr(colon);
    if (name.ends_with('.')) name.remove_suffix(1);
    if (!IsHostName(name)) return std::nullopt;
    out.Host = Lower(name);
    in_addr a4{};
    out.IsAddress = inet_pton(AF_INET, out.Host.c_str(), &a4) == 1;
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    out.Port = ParsePortText(rest.substr(1));
    if (!out.Port) return std::nullopt;
  }
  return out;
}

std::optional<TOrigin> ParseOrigin(std::string_view AValue) {
  size_t sep = AValue.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string scheme = Lower(AValue.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view authority = AValue.substr(sep + 3);
  // An origin is scheme and authority only; a lone "/" at the end is what people type.
  if (authority.ends_with('/')) authority.remove_suffix(1);
  if (authority.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
  auto host = ParseHostHeader(authority);
  if (!host) return std::nullopt;
  return TOrigin{scheme, host->Host, host->Port.value_or(DefaultPort(scheme))};
}

std::optional<TOrigin> OriginOfUrl(std::string_view AUrl) {
  size_t sep = AUrl.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  size_t end = AUrl.find_first_of("/?#", sep + 3);
  return ParseOrigin(AUrl.substr(0, end));
}

std::vector<std::string> SplitCommaList(std::string_view AText) {
  std::vector<std::string> out;
  while (true) {
    size_t comma = AText.find(',');
    std::string item = TrimControl(AText.substr(0, comma));
    if (!item.empty()) out.push_back(std::move(item));
    if (comma == std::string_view::npos) return out;
    AText = AText.substr(comma + 1);
  }
}

std::vector<std::string> UnreadableOrigins(std::string_view AAllowedOrigins) {
  std::vector<std::string> out;
  for (std::string& o : SplitCommaList(AAllowedOrigins))
    if (!ParseOrigin(o)) out.push_back(std::move(o));
  return out;
}

TRequestRules TRequestRules::ForThisMachine(std::string_view AAllowedHosts,
                                            std::string_view AAllowedOrigins) {
  TRequestRules rules;
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) == 0 && name[0]) {
    std::string host = Lower(name);
    std::string shortName = host.substr(0, host.find('.'));
    rules.Hosts = {host, shortName, shortName + ".local"};
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
      if (found && found->ai_canonname) rules.Hosts.push_back(Lower(found->ai_canonname));
      freeaddrinfo(found);
    }
  }
  for (std::string& h : SplitCommaList(AAllowedHosts)) {
    h = Lower(h);
    if (h.ends_with('.')) h.pop_back();
    rules.Hosts.push_back(std::move(h));
  }
  for (const std::string& o : SplitCommaList(AAllowedOrigins)) {
    if (auto origin = ParseOrigin(o)) rules.Origins.push_back(*origin);
  }
  return rules;
}

TRequestVerdict JudgeRequest(const THttpRequest& ARequest, std::string_view AScheme,
                             const TRequestRules& ARules, bool AActs) {
  for (const char* name : {"Host", "Origin", "Referer", "Sec-Fetch-Site"}) {
    if (CountHeader(ARequest, name) > 1) return TRequestVerdict::Duplicated;
  }
  if (ARequest.HasHeader("Host")) {
    const std::string value = ARequest.Header("Host");
    // An empty Host names no site at all, as a request without one.
    if (!value.empty()) {
      auto host = ParseHostHeader(value);
      if (!host) return TRequestVerdict::ForeignHost;
      bool ours = host->IsAddress || host->Host == "localhost" ||
                  std::any_of(ARules.Hosts.begin(), ARules.Hosts.end(),
                              [&](const std::string& r) { return MatchesHostRule(host->Host, r); });
      if (!ours) return TRequestVerdict::ForeignHost;
    }
  }
  if (!AActs) return TRequestVerdict::Pass;
  if (ARequest.HasHeader("Sec-Fetch-Site")) {
    const std::string site = ARequest.Header("Sec-Fetch-Site");
    // "same-site" is another port or sub-domain of this host: another site's page.
    return SameTextAscii(site, "same-origin") || SameTextAscii(site, "none")
               ? TRequestVerdict::Pass
               : TRequestVerdict::CrossSite;
  }
  if (ARequest.HasHeader("Origin")) {
    return IsOurs(ParseOrigin(ARequest.Header("Origin")), ARequest, AScheme, ARules)
               ? TRequestVerdict::Pass
               : TRequestVerdict::CrossSite;
  }
  if (ARequest.HasHeader("Referer")) {
    return IsOurs(OriginOfUrl(ARequest.Header("Referer")), ARequest, AScheme, ARules)
               ? TRequestVerdict::Pass
               : TRequestVerdict::CrossSite;
  }
  return TRequestVerdict::Pass;
}

THttpAnswer VerdictAnswer(TRequestVerdict AVerdict) {
  switch (AVerdict) {
    case TRequestVerdict::Duplicated:
      return ErrorAnswer(400);
    case TRequestVerdict::ForeignHost: {
      THttpAnswer a = ErrorAnswer(403);
      a.ContentType = "text/plain";
      a.Body =
          "403 Forbidden: this server does not answer to the host name of this request. To "
          "reach it under that name, add the name to the key AllowedHosts of section \"Data\" "
          "in the settings file.\r\n";
      return a;
    }
    case TRequestVerdict::CrossSite:
    case TRequestVerdict::Pass:
      break;
  }
  return ErrorAnswer(403);
}

}  // namespace qv
