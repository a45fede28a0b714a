#pragma once
// The UTF-16 text rules of NTLM messages beyond the conversions (platform/text/utf16.h).

#include <string>
#include <string_view>

namespace qv::auth {

std::u16string FromLatin1(std::string_view ABytes);  // OEM strings, read as Latin-1
// Upper case as NTOWFv2 needs it for user names: ASCII and Latin-1 letters.
std::u16string UpperCase(std::u16string AText);
// ASCII and Latin-1 letters compared without case.
bool SameTextIgnoringCase(std::u16string_view A, std::u16string_view B);

}  // namespace qv::auth
