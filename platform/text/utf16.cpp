#include "platform/text/utf16.h"

#include <cstdint>

namespace qv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at AText[AAt] and the bytes it takes; an ill-formed part gives
// U+FFFD and the length of its maximal part (at least one byte).
char32_t NextCodePoint(std::string_view AText, size_t AAt, size_t& ALength, bool& AWellFormed) {
  const auto b = static_cast<uint8_t>(AText[AAt]);
  ALength = 1;
  AWellFormed = true;
  if (b < 0x80) return b;
  size_t need;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) low = 0xA0;   // no overlongs
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    AWellFormed = false;
    return kReplacement;
  }
  char32_t cp = b & (0x3F >> need);
  for (size_t k = 1; k <= need; ++k) {
    if (AAt + k >= AText.size()) break;
    const auto c = static_cast<uint8_t>(AText[AAt + k]);
    if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) break;
    cp = cp << 6 | (c & 0x3F);
    ALength = k + 1;
  }
  if (ALength != need + 1) {
    AWellFormed = false;
    return kReplacement;
  }
  return cp;
}

// The code point starting at AText[AAt] and the units it takes.
char32_t NextCodePoint(std::u16string_view AText, size_t AAt, size_t& ALength, bool& AWellFormed) {
  const char32_t u = AText[AAt];
  ALength = 1;
  AWellFormed = true;
  if (u >= 0xD800 && u <= 0xDBFF && AAt + 1 < AText.size() && AText[AAt + 1] >= 0xDC00 &&
      AText[AAt + 1] <= 0xDFFF) {
    ALength = 2;
    return 0x10000 + ((u - 0xD800) << 10) + (AText[AAt + 1] - 0xDC00);
  }
  if (u >= 0xD800 && u <= 0xDFFF) {
    AWellFormed = false;
    return kReplacement;
  }
  return u;
}

void PutUtf8(std::string& AOut, char32_t ACp) {
  if (ACp < 0x80) {
    AOut += static_cast<char>(ACp);
  } else if (ACp < 0x800) {
    AOut += static_cast<char>(0xC0 | ACp >> 6);
    AOut += static_cast<char>(0x80 | (ACp & 0x3F));
  } else if (ACp < 0x10000) {
    AOut += static_cast<char>(0xE0 | ACp >> 12);
    AOut += static_cast<char>(0x80 | ((ACp >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACp & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | ACp >> 18);
    AOut += static_cast<char>(0x80 | ((ACp >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACp >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACp & 0x3F));
  }
}

void PutUtf16(std::u16string& AOut, char32_t ACp) {
  if (ACp >= 0x10000) {
    ACp -= 0x10000;
    AOut += static_cast<char16_t>(0xD800 + (ACp >> 10));
    AOut += static_cast<char16_t>(0xDC00 + (ACp & 0x3FF));
  } else {
    AOut += static_cast<char16_t>(ACp);
  }
}

template <class TText>
bool WellFormed(TText AText) {
  size_t length;
  bool ok;
  for (size_t i = 0; i < AText.size(); i += length) {
    NextCodePoint(AText, i, length, ok);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  size_t length;
  bool ok;
  for (size_t i = 0; i < AText.size(); i += length)
    PutUtf16(out, NextCodePoint(AText, i, length, ok));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size());
  size_t length;
  bool ok;
  for (size_t i = 0; i < AText.size(); i += length)
    PutUtf8(out, NextCodePoint(AText, i, length, ok));
  return out;
}

bool IsWellFormedUtf8(std::string_view AText) {
  return WellFormed(AText);
}

bool IsWellFormedUtf16(std::u16string_view AText) {
  return WellFormed(AText);
}

std::string Utf16LeBytes(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size() * 2);
  for (char16_t c : AText) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::u16string FromUtf16LeBytes(std::string_view ABytes) {
  std::u16string out;
  out.reserve(ABytes.size() / 2);
  for (size_t i = 0; i + 1 < ABytes.size(); i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>(ABytes[i]) |
                                 static_cast<uint8_t>(ABytes[i + 1]) << 8);
  return out;
}

std::string Utf8ToUtf16Le(std::string_view AText) {
  return Utf16LeBytes(Utf8ToUtf16(AText));
}

std::optional<std::string> Utf16LeToUtf8(std::string_view ABytes) {
  if (ABytes.size() % 2 != 0) return std::nullopt;
  const std::u16string units = FromUtf16LeBytes(ABytes);
  if (!IsWellFormedUtf16(units)) return std::nullopt;
  return Utf16ToUtf8(units);
}

}  // namespace qv
