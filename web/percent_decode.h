#pragma once
// Percent-decoding of static paths and of the /img id: "%" and two hexadecimal digits give
// one byte, "+" a blank, any other character itself. The bytes are kept when they form valid
// UTF-8; otherwise they are read as Latin-1 and given back as UTF-8.

#include <string>
#include <string_view>

namespace qv {

std::string PercentDecode(std::string_view AText);
bool IsValidUtf8(std::string_view AText);

// The value of the first "name=value" pair of AParams (pairs separated by "&") whose name
// equals AName ignoring the case of A to Z, percent-decoded; empty when there is none.
std::string UrlParamValue(std::string_view AParams, std::string_view AName);

}  // namespace qv
