// The Authorization header of HTTP Digest: the scheme split and the auth-param list against a
// reference parser of the list grammar (RFC 7235 section 2.1: token BWS "=" BWS (token /
// quoted-string), comma-separated, empty elements allowed), then the whole check of the
// verifier on whatever the list holds; and a list written from the fuzz data by a reference
// writer must read back as written.
//
// Input: one byte choosing the mode, then the header value (or the material of a list).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/auth/auth_header.h"
#include "web/auth/digest_verifier.h"

namespace {

constexpr std::string_view kTokenSigns = "!#$%&'*+-.^_`|~";

bool TokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kTokenSigns.find(c) != std::string_view::npos;
}
bool Ows(char c) {
  return c == ' ' || c == '\t';
}

using TParams = std::map<std::string, std::string>;

// Recursive descent over the list: element *( OWS "," OWS element ), elements may be empty.
class TReferenceList {
 public:
  explicit TReferenceList(std::string_view AText) : s(AText) {}
  std::optional<TParams> Parse() {
    TParams out;
    for (;;) {
      while (p < s.size() && (Ows(s[p]) || s[p] == ',')) p++;
      if (p == s.size()) return out;
      std::string name = Token();
      if (name.empty()) return std::nullopt;
      for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      SkipOws();
      if (!Eat('=')) return std::nullopt;
      SkipOws();
      std::optional<std::string> value = p < s.size() && s[p] == '"' ? Quoted() : NonEmpty(Token());
      if (!value) return std::nullopt;
      if (out.count(name)) return std::nullopt;  // a repeated name is refused
      out[name] = *value;
      SkipOws();
      if (p < s.size() && s[p] != ',') return std::nullopt;
    }
  }

 private:
  std::string Token() {
    size_t b = p;
    while (p < s.size() && TokenChar(s[p])) p++;
    return std::string(s.substr(b, p - b));
  }
  static std::optional<std::string> NonEmpty(std::string t) {
    if (t.empty()) return std::nullopt;
    return t;
  }
  std::optional<std::string> Quoted() {
    std::string v;
    p++;  // the opening quote
    while (p < s.size()) {
      char c = s[p++];
      if (c == '"') return v;
      if (c == '\\') {
        if (p == s.size()) return std::nullopt;
        c = s[p++];
      }
      v.push_back(c);
    }
    return std::nullopt;  // no closing quote
  }
  void SkipOws() {
    while (p < s.size() && Ows(s[p])) p++;
  }
  bool Eat(char c) {
    if (p < s.size() && s[p] == c) {
      p++;
      return true;
    }
    return false;
  }
  std::string_view s;
  size_t p = 0;
};

std::string Quote(const std::string& v) {
  std::string q = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') q.push_back('\\');
    q.push_back(c);
  }
  return q + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  if (AData[0] & 1) {
    // Material of a list: pairs of names and values cut at NUL bytes, written by the
    // reference writer in quoted or token form, with blanks and empty elements between.
    TParams want;
    std::string header;
    size_t p = 0;
    int n = 0;
    while (p < text.size()) {
      size_t cut = text.find('\0', p);
      if (cut == std::string_view::npos) cut = text.size();
      std::string piece(text.substr(p, cut - p));
      p = cut + 1;
      std::string name;
      for (char c : piece.substr(0, piece.size() / 3 + 1))
        if (TokenChar(c)) name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      if (name.empty()) name = "k";
      while (want.count(name)) name += "_";
      std::string value =
          piece.substr(piece.size() / 3 + 1 > piece.size() ? piece.size() : piece.size() / 3 + 1);
      bool token = !value.empty();
      for (char c : value) token = token && TokenChar(c);
      if (n++) header += (n % 3 == 0) ? " ,\t, " : ", ";
      std::string sent = name;
      if (n % 2 == 0 && sent[0] >= 'a' && sent[0] <= 'z') sent[0] = static_cast<char>(sent[0] - 32);
      header += sent;
      header += n % 4 == 0 ? " = " : "=";
      header += token && n % 2 ? value : Quote(value);
      want[name] = value;
    }
    // Names are given back lower-cased whatever case was sent.
    TParams lowered;
    for (auto& [k, v] : want) {
      std::string l = k;
      for (char& c : l) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      lowered[l] = v;
    }
    auto got = qv::auth::ParseAuthParams(header);
    QV_FUZZ_CHECK(got && *got == lowered, "list \"%s\" does not read back", header.c_str());
    return 0;
  }

  const qv::auth::TCredentials split = qv::auth::SplitCredentials(text);
  // Scheme: the first word after blanks; the rest: after its blanks, without trailing blanks.
  size_t b = text.find_first_not_of(" \t");
  std::string scheme, rest;
  if (b != std::string_view::npos) {
    size_t e = text.find_first_of(" \t", b);
    scheme =
        std::string(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e != std::string_view::npos) {
      size_t r = text.find_first_not_of(" \t", e);
      if (r != std::string_view::npos) {
        size_t last = text.find_last_not_of(" \t");
        rest = std::string(text.substr(r, last - r + 1));
      }
    }
  }
  QV_FUZZ_CHECK(split.Scheme == scheme && split.Rest == rest, "split of \"%.*s\"",
                static_cast<int>(text.size()), text.data());

  auto got = qv::auth::ParseAuthParams(split.Rest);
  auto want = TReferenceList(split.Rest).Parse();
  QV_FUZZ_CHECK(got == want, "list \"%s\": %s, reference %s", split.Rest.c_str(),
                got ? "read" : "refused", want ? "read" : "refused");

  // The verifier meets the same text; whatever it decides, a made-up header is never accepted.
  static qv::TManualClock clock;
  static qv::TDigestVerifier verifier(clock);
  qv::TDigestOutcome outcome = verifier.Check("GET", "/json", split.Rest, "user", "secret");
  QV_FUZZ_CHECK(outcome != qv::TDigestOutcome::Accepted, "a guessed header was accepted: %s",
                split.Rest.c_str());
  return 0;
}
