#pragma once
// A minimal Digest client for the tests: answers a challenge the way RFC 7616 clients do.

#include <cstdio>
#include <map>
#include <string>

#include "web/auth/auth_header.h"
#include "web/auth/digest_verifier.h"

namespace qv::test {

struct TDigestClient {
  TDigestClient(std::string AUser, std::string APassword)
      : User(std::move(AUser)), Password(std::move(APassword)) {}

  std::string User;
  std::string Password;
  std::string Nonce;
  std::string Opaque;
  std::string Realm = "DigestAuth";
  int Count = 0;

  // Takes the nonce and opaque value of a "WWW-Authenticate" value.
  void Take(const std::string& AChallenge) {
    auto c = auth::SplitCredentials(AChallenge);
    auto p = auth::ParseAuthParams(c.Rest);
    Nonce = p->at("nonce");
    Opaque = p->at("opaque");
    Count = 0;
  }

  // An Authorization value; AOverrides replaces or adds parameters (an empty value drops one).
  std::string Authorization(const std::string& AMethod, const std::string& AUri,
                            const std::map<std::string, std::string>& AOverrides = {}) {
    char nc[16];
    std::snprintf(nc, sizeof nc, "%08x", ++Count);
    std::string cnonce = "0a4f113b";
    std::map<std::string, std::string> p{
        {"username", User}, {"realm", Realm},   {"nonce", Nonce},
        {"uri", AUri},      {"qop", "auth"},    {"nc", nc},
        {"cnonce", cnonce}, {"opaque", Opaque}, {"algorithm", "MD5"}};
    for (const auto& [k, v] : AOverrides) p[k] = v;
    if (!AOverrides.contains("response"))
      p["response"] = DigestMd5Response(p["username"], p["realm"], Password, AMethod, p["uri"],
                                        p["nonce"], p["nc"], p["cnonce"]);
    std::string out = "Digest ";
    bool first = true;
    for (const auto& [k, v] : p) {
      if (v.empty()) continue;
      if (!first) out += ", ";
      first = false;
      bool bare = k == "qop" || k == "nc" || k == "algorithm";
      out += k + "=" + (bare ? v : "\"" + v + "\"");
    }
    return out;
  }
};

}  // namespace qv::test
