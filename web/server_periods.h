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
  // How long a viewer (X-Quorvel-Viewer) is remembered after its last request.
  TMs ViewerLifetime{60000};

  // The Keep-Alive line's "timeout=" value.
  int KeepAliveSeconds() const;

  // The defaults with the overrides of QV_TEST_PERIODS, when set. Throws EPeriodsError for
  // a text that ParseOverrides refuses.
  static TServerPeriods FromEnvironment();
  // The defaults with the overrides of AText, "name=milliseconds,name=milliseconds" (names:
  // keep-alive, head-deadline, idle-sweep, json-wait, nonce-lifetime, viewer-lifetime;
  // milliseconds: a
  // decimal number 1..86400000). An empty text changes nothing. Throws EPeriodsError for an
  // unknown name or a bad number.
  static TServerPeriods ParseOverrides(const std::string& AText);
};

class EPeriodsError : public Exception {
 public:
  explicit EPeriodsError(const std::string& message) : Exception("EPeriodsError", message) {}
};

}  // namespace qv
