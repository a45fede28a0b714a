#pragma once
// The periods of the server, in one value handed to it. The program runs with the
// defaults below; tests shorten them through the environment variable QV_TEST_PERIODS
// (see FromEnvironment), which is for tests and is documented nowhere for users.

#include <chrono>
#include <string>

#include "platform/errors.h"

namespace qv {

struct TServerPeriods {
  using TMs = std::chrono::milliseconds;

  // Idle limit of a connection; the "timeout=" of the Keep-Alive line is this in whole
  // seconds, rounded down (the least time an idle connection is kept).
  TMs KeepAlive{10000};
  // A request's head must have arrived this long after its first byte (slow-header clients).
  TMs HeadDeadline{10000};
  // Period of the sweep that closes idle connections and overdue heads.
  TMs IdleSweep{5000};
  // Pause between two capture passes of a waiting /json request.
  TMs JsonWait{100};
  // How long a Digest nonce is accepted after it was made.
  TMs NonceLifetime{60000};
  // A TLS handshake must be done this long after the connection was accepted.
  TMs HandshakeDeadline{10000};
  // Failed logons from one address within LockoutWindow that lock it out (a count, read as
  // the periods are), the first lockout, and its limit as it doubles with every further
  // failure.
  int LockoutThreshold = 5;
  TMs LockoutWindow{60000};
  TMs LockoutFirst{1000};
  TMs LockoutMax{300000};
  // At most one status line of failed logons per address this often.
  TMs StatusLine{1000};
  // How long a GET of /clipboard waits for a new desktop text at most; never more than half
  // the idle limit, so that a waiting request is answered before its silent connection is
  // closed.
  TMs ClipboardWait{5000};
  // How long a viewer (X-Quorvel-Viewer) is remembered after its last request.
  TMs ViewerLifetime{60000};
  // A viewer stream (/stream) whose update cannot be written for this long is closed.
  TMs StreamWrite{10000};
  // An area a viewer stream sent as JPEG is sent again losslessly once it has not changed
  // for this long.
  TMs StreamHeal{300};

  // The Keep-Alive line's "timeout=" value.
  int KeepAliveSeconds() const;

  // The defaults with the overrides of QV_TEST_PERIODS, when set. Throws EPeriodsError for
  // a text that ParseOverrides refuses.
  static TServerPeriods FromEnvironment();
  // The defaults with the overrides of AText, "name=milliseconds,name=milliseconds" (names:
  // keep-alive, head-deadline, idle-sweep, json-wait, nonce-lifetime, clipboard-wait,
  // viewer-lifetime, stream-write, stream-heal, handshake-deadline, lockout-threshold (a count),
  // lockout-window, lockout-first, lockout-max, status-line; milliseconds: a decimal
  // number 1..86400000, status-line also 0 for a line per refusal). An empty text changes nothing.
  // Throws EPeriodsError for an unknown name or a bad number.
  static TServerPeriods ParseOverrides(const std::string& AText);
};

class EPeriodsError : public Exception {
 public:
  explicit EPeriodsError(const std::string& message) : Exception("EPeriodsError", message) {}
};

}  // namespace qv
