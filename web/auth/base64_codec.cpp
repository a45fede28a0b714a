#include "web/auth/base64_codec.h"

#include <cstdint>

namespace qv::auth {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view AData) {
  std::string out;
  out.reserve((AData.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < AData.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(AData[i]) << 16 | static_cast<uint8_t>(AData[i + 1]) << 8 |
                 static_cast<uint8_t>(AData[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = AData.size() - i) {
    uint32_t v = static_cast<uint8_t>(AData[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(AData[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view AText) {
  if (AText.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(AText.size() / 4 * 3);
  for (size_t i = 0; i < AText.size(); i += 4) {
    bool last = i + 4 == AText.size();
    int pad = 0;
    if (last && AText[i + 3] == '=') pad = AText[i + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      int d = k >= 4 - pad ? 0 : Value(AText[i + k]);
      if (d < 0) return std::nullopt;
      v = v << 6 | static_cast<uint32_t>(d);
    }
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 255);
    if (pad < 1) out += static_cast<char>(v & 255);
  }
  return out;
}

}  // namespace qv::auth
