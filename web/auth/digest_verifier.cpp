#include "web/auth/digest_verifier.h"

#include <cctype>
#include <cmath>

#include "web/auth/auth_header.h"
#include "web/auth/proxy_prefix.h"

namespace qv {
namespace {

using auth::TBytes;

constexpr size_t kStampBytes = 8;
constexpr size_t kSaltBytes = 8;
constexpr size_t kTagBytes = 16;

std::string StampText(int64_t AMs) {
  std::string out(kStampBytes, '\0');
  auto v = static_cast<uint64_t>(AMs);
  for (size_t i = 0; i < kStampBytes; ++i)
    out[kStampBytes - 1 - i] = static_cast<char>(v >> (8 * i));
  return out;
}

bool FromHex(const std::string& AText, std::string& AOut) {
  if (AText.size() % 2) return false;
  AOut.clear();
  for (size_t i = 0; i < AText.size(); i += 2) {
    int v = 0;
    for (size_t k = 0; k < 2; ++k) {
      char c = AText[i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    AOut += static_cast<char>(v);
  }
  return true;
}

std::string LowerAscii(std::string AText) {
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

bool IsCount(const std::string& AText) {
  if (AText.size() != 8) return false;
  for (char c : AText)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Quoted(const std::string& AText) {
  return "\"" + AText + "\"";
}

}  // namespace

std::string DigestMd5Response(const std::string& AUser, const std::string& ARealm,
                              const std::string& APassword, const std::string& AMethod,
                              const std::string& AUri, const std::string& ANonce,
                              const std::string& ACount, const std::string& AClientNonce) {
  std::string ha1 = auth::ToHex(auth::Md5(AUser + ":" + ARealm + ":" + APassword));
  std::string ha2 = auth::ToHex(auth::Md5(AMethod + ":" + AUri));
  return auth::ToHex(
      auth::Md5(ha1 + ":" + ANonce + ":" + ACount + ":" + AClientNonce + ":auth:" + ha2));
}

TDigestVerifier::TDigestVerifier(const IClock& AClock, std::chrono::milliseconds ANonceLife)
    : FClock(AClock),
      FNonceLifeMs(ANonceLife.count()),
      FKey(auth::RandomBytes(32)),
      FOpaque(auth::ToHex(auth::RandomBytes(16))) {}

int64_t TDigestVerifier::NowMs() const {
  return std::llround(FClock.Now() * 86400000.0);
}

std::string TDigestVerifier::MakeNonce(int64_t AStampMs) {
  std::string body = StampText(AStampMs) + std::string(auth::AsText(auth::RandomBytes(kSaltBytes)));
  TBytes tag = auth::HmacSha256(FKey, body);
  tag.resize(kTagBytes);
  return auth::ToHex(TBytes(body.begin(), body.end())) + auth::ToHex(tag);
}

bool TDigestVerifier::ReadNonce(const std::string& ANonce, int64_t& AStampMs) const {
  std::string raw;
  if (ANonce.size() != 2 * (kStampBytes + kSaltBytes + kTagBytes) || !FromHex(ANonce, raw))
    return false;
  std::string body = raw.substr(0, kStampBytes + kSaltBytes);
  TBytes tag = auth::HmacSha256(FKey, body);
  tag.resize(kTagBytes);
  if (!auth::ConstantTimeEqual(auth::AsText(tag), std::string_view(raw).substr(body.size())))
    return false;
  uint64_t v = 0;
  for (size_t i = 0; i < kStampBytes; ++i) v = v << 8 | static_cast<uint8_t>(raw[i]);
  AStampMs = static_cast<int64_t>(v);
  return true;
}

std::string TDigestVerifier::Challenge(bool AStale) {
  std::string out = std::string("Digest realm=") + Quoted(kRealm) +
                    ", qop=\"auth\", nonce=" + Quoted(MakeNonce(NowMs())) +
                    ", opaque=" + Quoted(FOpaque) + ", algorithm=MD5";
  if (AStale) out += ", stale=true";
  return out;
}

void TDigestVerifier::Forget(int64_t ANowMs) {
  for (auto it = FUsed.begin(); it != FUsed.end();) {
    int64_t age = ANowMs - it->second.StampMs;
    if (age < 0 || age > FNonceLifeMs) {
      FUsedCount -= it->second.Counts.size();
      it = FUsed.erase(it);
    } else {
      ++it;
    }
  }
}

TDigestOutcome TDigestVerifier::Check(const std::string& AMethod, const std::string& ATarget,
                                      const std::string& ACredentials, const std::string& AUser,
                                      const std::string& APassword) {
  auto params = auth::ParseAuthParams(ACredentials);
  if (!params) return TDigestOutcome::Invalid;
  auto get = [&](const char* AName) -> const std::string* {
    auto it = params->find(AName);
    return it == params->end() ? nullptr : &it->second;
  };
  const std::string* user = get("username");
  const std::string* realm = get("realm");
  const std::string* nonce = get("nonce");
  const std::string* uri = get("uri");
  const std::string* response = get("response");
  const std::string* qop = get("qop");
  const std::string* nc = get("nc");
  const std::string* cnonce = get("cnonce");
  const std::string* opaque = get("opaque");
  const std::string* algorithm = get("algorithm");
  const std::string* userhash = get("userhash");
  if (!user || !realm || !nonce || !uri || !response || !qop || !nc || !cnonce || !opaque)
    return TDigestOutcome::Invalid;
  if (*realm != kRealm || *qop != "auth" || !IsCount(*nc) || *opaque != FOpaque ||
      (algorithm && !auth::SameWord(*algorithm, "MD5")) ||
      (userhash && !auth::SameWord(*userhash, "false")))
    return TDigestOutcome::Invalid;
  if (!UriNamesTarget(*uri, ATarget, FProxyPrefixes)) return TDigestOutcome::Invalid;

  if (APassword.empty() || *user != AUser) return TDigestOutcome::Refused;
  std::string expected =
      DigestMd5Response(*user, *realm, APassword, AMethod, *uri, *nonce, *nc, *cnonce);
  if (!auth::ConstantTimeEqual(expected, LowerAscii(*response))) return TDigestOutcome::Refused;

  int64_t now = NowMs();
  int64_t stamp = 0;
  if (!ReadNonce(*nonce, stamp)) return TDigestOutcome::Stale;
  int64_t age = now - stamp;
  if (age < 0 || age > FNonceLifeMs) return TDigestOutcome::Stale;

  Forget(now);
  TNonceUse& use = FUsed[*nonce];
  use.StampMs = stamp;
  if (!use.Counts.insert(LowerAscii(*nc)).second) return TDigestOutcome::Replayed;
  // Every entry here came from a correct response, so the table only grows with real use;
  // the bound keeps a runaway client from growing it without limit: it gets a fresh nonce.
  if (++FUsedCount > kMaxRemembered) return TDigestOutcome::Stale;
  return TDigestOutcome::Accepted;
}

}  // namespace qv
