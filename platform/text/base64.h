#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks): the data: URIs of
// embedded images, the NTLM tokens of the authentication headers and the stored password.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Appends the Base64 text of AData to AOut (4 * ceil(n / 3) characters for n bytes), so a
// document can grow without a copy.
void AppendBase64(std::string& AOut, std::string_view AData);
std::string Base64Encode(std::string_view AData);

// Strict: the standard alphabet, padded to a multiple of four characters, "=" only at the
// end, nothing else (no blanks, no line breaks). Nothing when the text is not Base64; the
// empty text is the empty string.
std::optional<std::string> Base64Decode(std::string_view AText);

}  // namespace qv
