#include "web/auth/utf16_text.h"

#include <cstdint>

namespace qv::auth {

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
