#pragma once
// UTF-8 and UTF-16 with one rule for text that is not well formed: each maximal ill-formed
// part (a UTF-8 sequence cut short, overlong, encoding a surrogate or lying beyond
// U+10FFFF; an unpaired UTF-16 surrogate) becomes one U+FFFD. Callers that must not lose
// anything ask first whether the text is well formed (or use Utf16LeToUtf8, which refuses).

#include <optional>
#include <string>
#include <string_view>

namespace qv {

std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);
bool IsWellFormedUtf8(std::string_view AText);
bool IsWellFormedUtf16(std::u16string_view AText);

// The UTF-16LE bytes of AText, and back (an odd last byte is dropped).
std::string Utf16LeBytes(std::u16string_view AText);
std::u16string FromUtf16LeBytes(std::string_view ABytes);

// UTF-8 text as UTF-16LE bytes.
std::string Utf8ToUtf16Le(std::string_view AText);
// UTF-16LE bytes as UTF-8 text; nothing for an odd length or text that is not well formed.
std::optional<std::string> Utf16LeToUtf8(std::string_view ABytes);

}  // namespace qv
