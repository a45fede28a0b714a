#include "capture/base64.h"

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

}  // namespace

void AppendBase64(std::string& AOut, std::string_view AStream) {
  const size_t n = AStream.size();
  const size_t start = AOut.size();
  AOut.resize(start + (n + 2) / 3 * 4);
  char* out = AOut.data() + start;
  const auto* in = reinterpret_cast<const unsigned char*>(AStream.data());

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

std::string StreamToBase64(std::string_view AStream) {
  std::string out;
  AppendBase64(out, AStream);
  return out;
}

}  // namespace qv
