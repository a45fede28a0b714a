#pragma once
// UTF-16 little-endian text of NTLM messages and its conversion to and from UTF-8.

#include <string>
#include <string_view>

namespace qv::auth {

std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);  // unpaired surrogates become U+FFFD
std::string Utf16LeBytes(std::u16string_view AText);
std::u16string FromUtf16LeBytes(std::string_view ABytes);  // ABytes has an even length
std::u16string FromLatin1(std::string_view ABytes);        // OEM strings, read as Latin-1
// Upper case as NTOWFv2 needs it for user names: ASCII and Latin-1 letters.
std::u16string UpperCase(std::u16string AText);
// ASCII and Latin-1 letters compared without case.
bool SameTextIgnoringCase(std::u16string_view A, std::u16string_view B);

}  // namespace qv::auth
