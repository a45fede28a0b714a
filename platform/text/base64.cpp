#include "platform/text/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value: halves the table look-ups of the hot loop.
struct TPairTable {
  std::array<char, 2 * 4096> Chars{};
  constexpr TPairTable() {
    for (int v = 0; v < 4096; ++v) {
      Chars[2 * v] = kAlphabet[v >> 6];
      Chars[2 * v + 1] = kAlphabet[v & 63];
    }
  }
};
constexpr TPairTable kPairs;

inline void PutPair(char* out, uint32_t v12) {
  std::memcpy(out, &kPairs.Chars[2 * v12], 2);
}

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void AppendBase64(std::string& AOut, std::string_view AData) {
  const size_t n = AData.size();
  const size_t start = AOut.size();
  AOut.resize(start + (n + 2) / 3 * 4);
  char* out = AOut.data() + start;
  const auto* in = reinterpret_cast<const unsigned char*>(AData.data());

  size_t i = 0;
  // Six bytes become eight characters per step.
  for (; i + 6 <= n; i += 6, out += 8) {
    const uint32_t a = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    const uint32_t b = (uint32_t{in[i + 3]} << 16) | (uint32_t{in[i + 4]} << 8) | in[i + 5];
    PutPair(out, a >> 12);
    PutPair(out + 2, a & 0xFFF);
    PutPair(out + 4, b >> 12);
    PutPair(out + 6, b & 0xFFF);
  }
  for (; i + 3 <= n; i += 3, out += 4) {
    const uint32_t a = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    PutPair(out, a >> 12);
    PutPair(out + 2, a & 0xFFF);
  }
  if (n - i == 1) {
    const uint32_t a = uint32_t{in[i]} << 16;
    PutPair(out, a >> 12);
    out[2] = '=';
    out[3] = '=';
  } else if (n - i == 2) {
    const uint32_t a = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
    PutPair(out, a >> 12);
    out[2] = kAlphabet[(a >> 6) & 63];
    out[3] = '=';
  }
}

std::string Base64Encode(std::string_view AData) {
  std::string out;
  AppendBase64(out, AData);
  return out;
}

std::optional<std::string> Base64Decode(std::string_view AText) {
  if (AText.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(AText.size() / 4 * 3);
  for (size_t i = 0; i < AText.size(); i += 4) {
    const bool last = i + 4 == AText.size();
    int pad = 0;
    if (last && AText[i + 3] == '=') pad = AText[i + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = k >= 4 - pad ? 0 : Value(AText[i + k]);
      if (d < 0) return std::nullopt;
      v = v << 6 | static_cast<uint32_t>(d);
    }
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 255);
    if (pad < 1) out += static_cast<char>(v & 255);
  }
  return out;
}

}  // namespace qv
