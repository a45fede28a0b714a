#pragma once
// The authentication inputs of the control window: mode, Digest user name and password, and
// the NTLM user file. The GUI thread writes a fresh copy on every edit; the engine thread reads
// one per request, so a change applies to the next request without a restart.

#include <mutex>
#include <string>

namespace qv {

enum class TAuthMode { None, Digest, Ntlm };

struct TAuthSettings {
  TAuthMode Mode = TAuthMode::None;
  std::string User;          // the one user name Digest accepts (exact, case-sensitive)
  std::string Password;      // Digest password; empty refuses every Digest request
  std::string NtlmUserFile;  // key "NtlmUserFile"; empty: the environment's NTLM_USER_FILE
};

// Lock-guarded copy of the settings, shared between the dialog and the engine.
class TAuthSnapshot {
 public:
  TAuthSnapshot() = default;
  explicit TAuthSnapshot(TAuthSettings ASettings) : FSettings(std::move(ASettings)) {}
  TAuthSnapshot(const TAuthSnapshot&) = delete;
  TAuthSnapshot& operator=(const TAuthSnapshot&) = delete;

  void Set(TAuthSettings ASettings);
  TAuthSettings Get() const;

 private:
  mutable std::mutex FLock;
  TAuthSettings FSettings;
};

}  // namespace qv
