#pragma once
// Slows password guessing down: after a run of failed logons from one client address, every
// request of that address that needs authentication is refused for a while without a check,
// and the while doubles with every further failure. Also spaces out the status lines that
// failed logons write, so a guesser cannot flood them.
//
// Times are milliseconds of a steady clock, passed in, so the rules can be tested directly.

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace qv {

struct TThrottlePeriods {
  int Threshold = 5;             // failures within WindowMs that start a lockout
  int64_t WindowMs = 60 * 1000;  // also how long a quiet address keeps its count
  int64_t FirstMs = 1000;        // the first lockout
  int64_t MaxMs = 5 * 60 * 1000;
  int64_t StatusLineMs = 1000;  // at most one status line per address this often
};

class TLogonThrottle {
 public:
  static constexpr size_t kMaxAddresses = 4096;

  explicit TLogonThrottle(TThrottlePeriods APeriods) : FPeriods(APeriods) {}

  // The milliseconds still to wait when AAddress is locked out now, else nothing.
  std::optional<int64_t> LockedFor(const std::string& AAddress, int64_t ANowMs) const;
  // Credentials of AAddress were checked and refused.
  void Failed(const std::string& AAddress, int64_t ANowMs);
  // A successful logon clears the address's count.
  void Succeeded(const std::string& AAddress);
  // The status line to show for a failure of AAddress with text AText: AText, with
  // " (N more)" when N lines since the last one were left out; nothing when the last line of
  // this address is less than StatusLineMs old.
  std::optional<std::string> StatusLine(const std::string& AAddress, const std::string& AText,
                                        int64_t ANowMs);
  size_t AddressCount() const { return FAddresses.size(); }

 private:
  struct TEntry {
    std::list<std::string>::iterator Age;  // place in FOrder
    int Failures = 0;                      // of the current run
    int64_t WindowStart = 0;               // first failure of the run
    int64_t LastFailure = 0;
    int64_t LockedUntil = 0;
    std::optional<int64_t> LastLine;
    int LeftOut = 0;
  };
  TEntry& Entry(const std::string& AAddress);
  void Touch(TEntry& AEntry);

  TThrottlePeriods FPeriods;
  std::unordered_map<std::string, TEntry> FAddresses;
  std::list<std::string> FOrder;  // least recently seen first
};

}  // namespace qv
