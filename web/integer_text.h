#pragma once
// Reading an integer from a query value: blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X", up to the end of the text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// Empty when the text does not read: no digits, another character, a decimal number
// outside the signed 32-bit range, or more than 32 bits of hexadecimal. Hexadecimal is a
// 32-bit pattern, so "$FFFFFFFF" reads as -1.
std::optional<int32_t> ReadInteger(std::string_view AText);

}  // namespace qv
