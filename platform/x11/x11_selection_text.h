#pragma once
// The two text encodings of X selections: UTF8_STRING, and STRING (ISO Latin-1, by the
// ICCCM). Line ends are kept as they are.

#include <string>
#include <string_view>

namespace qv {

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view ABytes);
// UTF-8 text as Latin-1; a character Latin-1 lacks becomes "?".
std::string Utf8ToLatin1(std::string_view AText);
// Bytes that claim to be UTF-8 as valid UTF-8: every byte that does not start a well-formed
// sequence becomes U+FFFD.
std::string RepairUtf8(std::string_view ABytes);

}  // namespace qv
