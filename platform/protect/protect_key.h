#pragma once
// The per-user key behind the protected password.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

using TProtectKey = std::array<uint8_t, 32>;

// Reads the key; makes it first when ACreate is true and it does not exist yet.
// Raises EProtectError when it cannot be made or read; with ACreate false a missing key
// gives nothing.
std::optional<TProtectKey> LoadProtectKey(const std::string& AFileName, bool ACreate);

}  // namespace qv
