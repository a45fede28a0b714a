#include "platform/protect/utf16.h"

#include <cstdint>
#include <vector>

namespace qv {
namespace {

// The code points of valid UTF-8 (no overlongs, no surrogates), or nothing.
std::optional<std::vector<char32_t>> DecodeUtf8(const std::string& AText) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < AText.size()) {
    auto c = static_cast<uint8_t>(AText[i]);
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    if (extra < 0 || i + extra >= AText.size()) return std::nullopt;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<uint8_t>(AText[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

void PutUnit(std::string& AOut, char32_t AUnit) {
  AOut.push_back(static_cast<char>(AUnit & 0xFF));
  AOut.push_back(static_cast<char>((AUnit >> 8) & 0xFF));
}

void PutUtf8(std::string& AOut, char32_t ACp) {
  if (ACp < 0x80) {
    AOut.push_back(static_cast<char>(ACp));
  } else if (ACp < 0x800) {
    AOut.push_back(static_cast<char>(0xC0 | (ACp >> 6)));
    AOut.push_back(static_cast<char>(0x80 | (ACp & 0x3F)));
  } else if (ACp < 0x10000) {
    AOut.push_back(static_cast<char>(0xE0 | (ACp >> 12)));
    AOut.push_back(static_cast<char>(0x80 | ((ACp >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACp & 0x3F)));
  } else {
    AOut.push_back(static_cast<char>(0xF0 | (ACp >> 18)));
    AOut.push_back(static_cast<char>(0x80 | ((ACp >> 12) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | ((ACp >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACp & 0x3F)));
  }
}

}  // namespace

std::string Utf8ToUtf16Le(const std::string& AText) {
  std::vector<char32_t> cps;
  if (auto decoded = DecodeUtf8(AText)) {
    cps = std::move(*decoded);
  } else {
    for (char c : AText) cps.push_back(static_cast<uint8_t>(c));
  }
  std::string out;
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      PutUnit(out, 0xD800 + (cp >> 10));
      PutUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      PutUnit(out, cp);
    }
  }
  return out;
}

std::optional<std::string> Utf16LeToUtf8(const std::string& ABytes) {
  if (ABytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < ABytes.size(); i += 2) {
    char32_t u = static_cast<uint8_t>(ABytes[i]) | (static_cast<uint8_t>(ABytes[i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= ABytes.size()) return std::nullopt;
      char32_t lo =
          static_cast<uint8_t>(ABytes[i + 2]) | (static_cast<uint8_t>(ABytes[i + 3]) << 8);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    PutUtf8(out, u);
  }
  return out;
}

}  // namespace qv
