#include "web/auth/logon_throttle.h"

#include <algorithm>

namespace qv {

std::optional<int64_t> TLogonThrottle::LockedFor(const std::string& AAddress,
                                                 int64_t ANowMs) const {
  auto it = FAddresses.find(AAddress);
  if (it == FAddresses.end() || it->second.LockedUntil <= ANowMs) return std::nullopt;
  return it->second.LockedUntil - ANowMs;
}

TLogonThrottle::TEntry& TLogonThrottle::Entry(const std::string& AAddress) {
  auto it = FAddresses.find(AAddress);
  if (it != FAddresses.end()) {
    Touch(it->second);
    return it->second;
  }
  if (FAddresses.size() >= kMaxAddresses) {
    FAddresses.erase(FOrder.front());
    FOrder.pop_front();
  }
  FOrder.push_back(AAddress);
  TEntry& e = FAddresses[AAddress];
  e.Age = std::prev(FOrder.end());
  return e;
}

void TLogonThrottle::Touch(TEntry& AEntry) {
  FOrder.splice(FOrder.end(), FOrder, AEntry.Age);
}

void TLogonThrottle::Failed(const std::string& AAddress, int64_t ANowMs) {
  TEntry& e = Entry(AAddress);
  // A run ends when the address stayed quiet for a window after its last failure and after
  // its lockout; a locked-out guesser coming back later keeps doubling.
  const int64_t quietSince = std::max(e.LastFailure, e.LockedUntil);
  if (e.Failures > 0 && ANowMs - quietSince > FPeriods.WindowMs) e.Failures = 0;
  if (e.Failures < FPeriods.Threshold && e.Failures > 0 &&
      ANowMs - e.WindowStart > FPeriods.WindowMs) {
    // Too slow to count as one run: start counting from this failure.
    e.Failures = 0;
  }
  if (e.Failures == 0) e.WindowStart = ANowMs;
  ++e.Failures;
  e.LastFailure = ANowMs;
  const int beyond = e.Failures - FPeriods.Threshold;
  if (beyond < 0) return;
  int64_t lock = FPeriods.FirstMs;
  for (int i = 0; i < beyond && lock < FPeriods.MaxMs; ++i) lock *= 2;
  e.LockedUntil = ANowMs + std::min(lock, FPeriods.MaxMs);
}

void TLogonThrottle::Succeeded(const std::string& AAddress) {
  auto it = FAddresses.find(AAddress);
  if (it == FAddresses.end()) return;
  it->second.Failures = 0;
  it->second.LockedUntil = 0;
}

std::optional<std::string> TLogonThrottle::StatusLine(const std::string& AAddress,
                                                      const std::string& AText, int64_t ANowMs) {
  TEntry& e = Entry(AAddress);
  if (e.LastLine && ANowMs - *e.LastLine < FPeriods.StatusLineMs) {
    ++e.LeftOut;
    return std::nullopt;
  }
  e.LastLine = ANowMs;
  std::string line = AText;
  if (e.LeftOut > 0) line += " (" + std::to_string(e.LeftOut) + " more)";
  e.LeftOut = 0;
  return line;
}

}  // namespace qv
