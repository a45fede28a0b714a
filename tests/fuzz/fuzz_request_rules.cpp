// The Host and origin rules against references written here: which Host values name this
// server, what an origin is, and the verdicts that follow from the browser's headers.
//
// Input: lines. The first is a Host value, the second an Origin or Referer value, the third a
// Sec-Fetch-Site value; a fourth line, when present, switches the second to Referer.

#include <arpa/inet.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/cross_site.h"

namespace {

std::string Lower(std::string_view A) {
  std::string s(A);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool NameChars(std::string_view A) {
  if (A.empty() || A.size() > 253 || A[0] == '.' || A.back() == '.' ||
      A.find("..") != std::string_view::npos)
    return false;
  for (char c : A) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.'))
      return false;
  }
  return true;
}

bool PortText(std::string_view A) {
  if (A.empty()) return true;
  if (A[0] != ':' || A.size() < 2 || A.size() > 6) return false;
  unsigned v = 0;
  for (char c : A.substr(1)) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v <= 65535;
}

// Whether the reference takes AHost as naming this server (names "h", "desk.lan" and the
// domain example.org are allowed).
bool ReferenceServed(std::string_view AHost) {
  if (AHost.empty()) return true;
  std::string host;
  std::string_view port;
  if (AHost[0] == '[') {
    size_t close = AHost.find(']');
    if (close == std::string_view::npos) return false;
    std::string inner(AHost.substr(1, close - 1));
    in6_addr a{};
    if (inet_pton(AF_INET6, inner.c_str(), &a) != 1) return false;
    return PortText(AHost.substr(close + 1));
  }
  size_t colon = AHost.find(':');
  host = std::string(AHost.substr(0, colon));
  port = colon == std::string_view::npos ? std::string_view() : AHost.substr(colon);
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (!NameChars(host) || !PortText(port)) return false;
  host = Lower(host);
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return true;
  return host == "localhost" || host == "h" || host == "desk.lan" || host == "example.org" ||
         (host.size() > 12 && host.ends_with(".example.org"));
}

std::string Serialize(const qv::TOrigin& A) {
  const bool v6 = A.Host.find(':') != std::string::npos;
  return A.Scheme + "://" + (v6 ? "[" + A.Host + "]" : A.Host) + ":" + std::to_string(A.Port);
}

qv::THttpRequest Request(std::vector<std::pair<std::string, std::string>> AHeaders) {
  qv::THttpRequest r;
  r.Headers = std::move(AHeaders);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const qv::TRequestRules rules = [] {
    qv::TRequestRules r;
    r.Hosts = {"h", "desk.lan", "*.example.org"};
    return r;
  }();
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < ASize; ++i) {
    if (AData[i] == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char>(AData[i]);
  }
  lines.resize(std::max<size_t>(lines.size(), 3));
  const std::string& host = lines[0];
  const std::string& origin = lines[1];
  const std::string& site = lines[2];
  const bool referer = lines.size() > 3;

  // The Host rule, alone and on a request that does not act.
  const qv::TRequestVerdict alone =
      qv::JudgeRequest(Request({{"Host", host}}), "http", rules, false);
  const bool served = ReferenceServed(host);
  QV_FUZZ_CHECK((alone == qv::TRequestVerdict::Pass) == served, "Host \"%s\": verdict %d",
                host.c_str(), static_cast<int>(alone));
  QV_FUZZ_CHECK(alone == qv::TRequestVerdict::Pass || alone == qv::TRequestVerdict::ForeignHost,
                "Host \"%s\" alone gives %d", host.c_str(), static_cast<int>(alone));
  if (auto parsed = qv::ParseHostHeader(host)) {
    QV_FUZZ_CHECK(parsed->Host == Lower(parsed->Host), "\"%s\" kept upper case", host.c_str());
    // What was read reads back the same.
    const bool v6 = parsed->Host.find(':') != std::string::npos;
    std::string again = v6 ? "[" + parsed->Host + "]" : parsed->Host;
    if (parsed->Port) again += ":" + std::to_string(*parsed->Port);
    auto reparsed = qv::ParseHostHeader(again);
    QV_FUZZ_CHECK(reparsed && reparsed->Host == parsed->Host && reparsed->Port == parsed->Port &&
                      reparsed->IsAddress == parsed->IsAddress,
                  "\"%s\" does not read back as \"%s\"", again.c_str(), host.c_str());
  }

  // Origins: only http and https, and a serialized origin reads back as itself.
  if (auto o = qv::ParseOrigin(origin)) {
    QV_FUZZ_CHECK(o->Scheme == "http" || o->Scheme == "https", "scheme %s", o->Scheme.c_str());
    auto back = qv::ParseOrigin(Serialize(*o));
    QV_FUZZ_CHECK(back && *back == *o, "origin \"%s\" does not read back", origin.c_str());
    QV_FUZZ_CHECK(o->Port != 0 || origin.find(":0") != std::string::npos, "no port for \"%s\"",
                  origin.c_str());
  }
  // A URL's origin is the origin of its part before the path.
  const size_t sep = origin.find("://");
  const size_t end = sep == std::string::npos ? sep : origin.find_first_of("/?#", sep + 3);
  const auto fromUrl = qv::OriginOfUrl(origin);
  const auto fromPrefix =
      sep == std::string::npos ? std::nullopt : qv::ParseOrigin(origin.substr(0, end));
  QV_FUZZ_CHECK(fromUrl == fromPrefix, "OriginOfUrl(\"%s\")", origin.c_str());

  // The verdicts of an acting request.
  std::vector<std::pair<std::string, std::string>> headers{{"Host", host}};
  if (!site.empty()) headers.emplace_back("Sec-Fetch-Site", site);
  headers.emplace_back(referer ? "Referer" : "Origin", origin);
  const qv::TRequestVerdict v = qv::JudgeRequest(Request(headers), "https", rules, true);
  if (!served) {
    QV_FUZZ_CHECK(v == qv::TRequestVerdict::ForeignHost, "foreign \"%s\" gives %d", host.c_str(),
                  static_cast<int>(v));
  } else if (!site.empty()) {
    const std::string s = Lower(site);
    QV_FUZZ_CHECK((v == qv::TRequestVerdict::Pass) == (s == "same-origin" || s == "none"),
                  "Sec-Fetch-Site \"%s\" gives %d", site.c_str(), static_cast<int>(v));
  } else if (v == qv::TRequestVerdict::Pass) {
    // Passing by origin means the origin is the request's own: https with this Host.
    const auto o = referer ? fromUrl : qv::ParseOrigin(origin);
    const auto h = qv::ParseHostHeader(host);
    QV_FUZZ_CHECK(
        o && h && o->Scheme == "https" && o->Host == h->Host && o->Port == h->Port.value_or(443),
        "\"%s\" passes as the origin of Host \"%s\"", origin.c_str(), host.c_str());
  }
  // The same request with any of its headers twice is malformed.
  for (size_t i = 0; i < headers.size(); ++i) {
    auto twice = headers;
    twice.push_back(headers[i]);
    QV_FUZZ_CHECK(
        qv::JudgeRequest(Request(twice), "https", rules, false) == qv::TRequestVerdict::Duplicated,
        "%s twice is not refused", headers[i].first.c_str());
  }
  return 0;
}
