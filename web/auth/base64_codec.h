#pragma once
// Standard Base64 (RFC 4648, padded) for the NTLM tokens of the Authorization and
// WWW-Authenticate headers.

#include <optional>
#include <string>
#include <string_view>

namespace qv::auth {

std::string Base64Encode(std::string_view AData);
// Strict: the standard alphabet, padding to a multiple of four, nothing else. nullopt when
// the text is not Base64.
std::optional<std::string> Base64Decode(std::string_view AText);

}  // namespace qv::auth
