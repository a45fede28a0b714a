#pragma once
// Text rules that fold the case of the letters A to Z only.

#include <string>
#include <string_view>

namespace qv {

char UpperAscii(char c);
std::string UpperAscii(std::string_view s);
// Equal ignoring the case of A to Z (no other folding).
bool SameTextAscii(std::string_view a, std::string_view b);
// Without the characters of codes 0 to 32 at both ends.
std::string TrimControl(std::string_view s);

}  // namespace qv
