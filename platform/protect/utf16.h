#pragma once
// The password travels through the protected blob as UTF-16LE bytes.

#include <optional>
#include <string>

namespace qv {

// UTF-8 text as UTF-16LE bytes; text that is not valid UTF-8 is taken as Latin-1.
std::string Utf8ToUtf16Le(const std::string& AText);

// UTF-16LE bytes as UTF-8 text; nothing for an odd length or a broken surrogate pair.
std::optional<std::string> Utf16LeToUtf8(const std::string& ABytes);

}  // namespace qv
