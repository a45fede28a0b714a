#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks) for the data: URIs of
// embedded images.

#include <string>
#include <string_view>

namespace qv {

// The Base64 text of all bytes of AStream: 4 * ceil(n / 3) characters for n bytes.
std::string StreamToBase64(std::string_view AStream);

// Appends the Base64 text of AStream to AOut, so a document can grow without a copy.
void AppendBase64(std::string& AOut, std::string_view AStream);

}  // namespace qv
