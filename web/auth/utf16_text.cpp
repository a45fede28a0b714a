#include "web/auth/utf16_text.h"

#include <cstdint>

namespace qv::auth {

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string out;
  size_t i = 0;
  while (i < AText.size()) {
    auto b = static_cast<uint8_t>(AText[i++]);
    size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 4;
    uint32_t cp = extra == 0 ? b : extra < 4 ? b & (0x3Fu >> extra) : 0xFFFD;
    if (extra == 4) extra = 0;
    for (size_t k = 0; k < extra; ++k) {
      if (i == AText.size() || (static_cast<uint8_t>(AText[i]) >> 6) != 2) {
        cp = 0xFFFD;  // a truncated sequence; the byte that broke it starts anew
        break;
      }
      cp = cp << 6 | (static_cast<uint8_t>(AText[i++]) & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    uint32_t cp = AText[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 &&
        AText[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (AText[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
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
  for (size_t i = 0; i + 1 < ABytes.size(); i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>(ABytes[i]) |
                                 static_cast<uint8_t>(ABytes[i + 1]) << 8);
  return out;
}

std::u16string FromLatin1(std::string_view ABytes) {
  std::u16string out;
  for (char c : ABytes) out += static_cast<char16_t>(static_cast<uint8_t>(c));
  return out;
}

namespace {
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
}  // namespace

std::u16string UpperCase(std::u16string AText) {
  for (char16_t& c : AText) c = Upper(c);
  return AText;
}

bool SameTextIgnoringCase(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Upper(A[i]) != Upper(B[i])) return false;
  return true;
}

}  // namespace qv::auth
