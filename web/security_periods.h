#pragma once
// The periods of the logon throttle and the TLS handshake. Tests shorten or lengthen them
// through QV_TEST_PERIODS ("name=milliseconds,name=milliseconds"); names not listed here are
// left to whoever reads the variable too.

#include <cstdint>
#include <string_view>

namespace qv {

struct TSecurityPeriods {
  // Failed logons from one address within LockoutWindowMs that start a lockout.
  int LockoutThreshold = 5;
  int64_t LockoutWindowMs = 60 * 1000;
  // The first lockout; every further failure doubles it, up to LockoutMaxMs.
  int64_t LockoutFirstMs = 1000;
  int64_t LockoutMaxMs = 5 * 60 * 1000;
  // At most one status line per address this often.
  int64_t StatusLineMs = 1000;
  // A TLS handshake must be done this long after the connection was accepted.
  int64_t HandshakeDeadlineMs = 10 * 1000;

  static TSecurityPeriods FromEnvironment();
  // The same from a text in the variable's form; unknown names and bad values are skipped.
  static TSecurityPeriods FromText(std::string_view AText);
};

}  // namespace qv
