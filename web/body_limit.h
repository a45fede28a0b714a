#pragma once
// How large a body a request may bring. A larger one closes its connection, as a head over
// its limit does; only the clipboard's POST, which carries a text, may bring more.

#include <cstdint>
#include <string_view>

namespace qv {

// A clipboard text of up to 1 MiB and room above it, so that a text just over the limit
// still gets its clear refusal instead of a closed connection.
constexpr uint64_t kMaxClipboardBodyBytes = 1024 * 1024 + 1024;

// AMethod as sent, ATarget the request target as sent.
uint64_t BodyLimit(std::string_view AMethod, std::string_view ATarget);

}  // namespace qv
