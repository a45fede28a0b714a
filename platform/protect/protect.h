#pragma once
// Per-user protection of the stored password. The key is 32 random bytes in a file of the
// user's own configuration folder (mode 0600, made on first use); the stored form is Base64
// of a versioned AES-256-GCM blob. Another user cannot read the key, so a value protected
// by someone else does not unprotect.

#include <optional>
#include <string>

#include "platform/errors.h"

namespace qv {

// Making or reading the key, or the cipher itself, failed.
class EProtectError : public Exception {
 public:
  explicit EProtectError(const std::string& AMessage) : Exception("EProtectError", AMessage) {}
};

// The per-user key file: $XDG_CONFIG_HOME/quorvel-server/protect.key (XDG_CONFIG_HOME
// defaulting to ~/.config).
std::string ProtectKeyFileName();

// The protected form of APassword (UTF-8 text; encrypted as UTF-16LE bytes): Base64 text
// without line breaks. Makes the key file when it does not exist yet. Raises EProtectError.
std::string ProtectPassword(const std::string& APassword);

// The password held by AStored, or nothing when AStored does not decode, was not made with
// this user's key, or was altered. Never makes the key file and never raises.
std::optional<std::string> UnprotectPassword(const std::string& AStored);

}  // namespace qv
