#include "platform/x11/x11_selection_text.h"

#include <cstdint>

namespace qv {

namespace {

void AppendUtf8(std::string& AOut, uint32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

// The code point of the well-formed sequence at AText[AAt] and its length; length 0 when
// the bytes there are not one.
uint32_t DecodeAt(std::string_view AText, size_t AAt, size_t& ALength) {
  const auto c = static_cast<unsigned char>(AText[AAt]);
  ALength = 0;
  size_t n;
  uint32_t code;
  if (c < 0x80) {
    ALength = 1;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    n = 1;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (AAt + n >= AText.size()) return 0;
  for (size_t k = 1; k <= n; ++k) {
    const auto d = static_cast<unsigned char>(AText[AAt + k]);
    if ((d & 0xC0) != 0x80) return 0;
    code = (code << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (code < kMin[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  ALength = n + 1;
  return code;
}

}  // namespace

std::string Latin1ToUtf8(std::string_view ABytes) {
  std::string out;
  out.reserve(ABytes.size());
  for (char c : ABytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Utf8ToLatin1(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    size_t length = 0;
    const uint32_t code = DecodeAt(AText, i, length);
    if (length == 0) {
      out += '?';
      ++i;
      continue;
    }
    out += code < 0x100 ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

std::string RepairUtf8(std::string_view ABytes) {
  std::string out;
  out.reserve(ABytes.size());
  for (size_t i = 0; i < ABytes.size();) {
    size_t length = 0;
    DecodeAt(ABytes, i, length);
    if (length == 0) {
      AppendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    out.append(ABytes.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace qv
