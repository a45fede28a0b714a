#include "web/server_periods.h"

#include <cstdlib>
#include <string_view>

namespace qv {

namespace {

constexpr const char* kVariable = "QV_TEST_PERIODS";
constexpr long long kMaxMs = 24LL * 60 * 60 * 1000;

struct TPeriodName {
  const char* Name;
  TServerPeriods::TMs TServerPeriods::*Field;
  long long Least = 1;
};

constexpr TPeriodName kNames[] = {
    {"keep-alive", &TServerPeriods::KeepAlive},
    {"head-deadline", &TServerPeriods::HeadDeadline},
    {"idle-sweep", &TServerPeriods::IdleSweep},
    {"json-wait", &TServerPeriods::JsonWait},
    {"nonce-lifetime", &TServerPeriods::NonceLifetime},
    {"handshake-deadline", &TServerPeriods::HandshakeDeadline},
    {"lockout-window", &TServerPeriods::LockoutWindow},
    {"lockout-first", &TServerPeriods::LockoutFirst},
    {"lockout-max", &TServerPeriods::LockoutMax},
    {"clipboard-wait", &TServerPeriods::ClipboardWait},
    // 0: every refused logon gets its line, for tests that read one line per logon.
    {"status-line", &TServerPeriods::StatusLine, 0},
    {"viewer-lifetime", &TServerPeriods::ViewerLifetime},
    {"stream-write", &TServerPeriods::StreamWrite},
    {"stream-heal", &TServerPeriods::StreamHeal},
};
// The one count among the periods.
constexpr const char* kLockoutThreshold = "lockout-threshold";

long long ReadMilliseconds(std::string_view AName, std::string_view AText, long long ALeast = 1) {
  long long value = 0;
  bool ok = !AText.empty() && AText.size() <= 9;
  for (char c : AText) {
    if (c < '0' || c > '9') ok = false;
    if (ok) value = value * 10 + (c - '0');
  }
  if (!ok || value < ALeast || value > kMaxMs) {
    throw EPeriodsError(std::string(kVariable) + ": the period " + std::string(AName) +
                        " needs a number of milliseconds from " + std::to_string(ALeast) + " to " +
                        std::to_string(kMaxMs) + ", not '" + std::string(AText) + "'");
  }
  return value;
}

}  // namespace

int TServerPeriods::KeepAliveSeconds() const {
  return static_cast<int>(KeepAlive.count() / 1000);
}

TServerPeriods TServerPeriods::FromEnvironment() {
  const char* text = std::getenv(kVariable);
  return ParseOverrides(text ? text : "");
}

TServerPeriods TServerPeriods::ParseOverrides(const std::string& AText) {
  TServerPeriods periods;
  if (AText.empty()) return periods;
  std::string_view rest = AText;
  for (bool more = true; more;) {
    const size_t comma = rest.find(',');
    more = comma != std::string_view::npos;
    std::string_view item = rest.substr(0, comma);
    rest = more ? rest.substr(comma + 1) : std::string_view();
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      throw EPeriodsError(std::string(kVariable) + ": '" + std::string(item) +
                          "' is not name=milliseconds");
    }
    std::string_view name = item.substr(0, equals);
    if (name == kLockoutThreshold) {
      periods.LockoutThreshold = static_cast<int>(ReadMilliseconds(name, item.substr(equals + 1)));
      continue;
    }
    const TPeriodName* known = nullptr;
    for (const TPeriodName& n : kNames)
      if (name == n.Name) known = &n;
    if (!known) {
      std::string names;
      for (const TPeriodName& n : kNames) names += std::string(names.empty() ? "" : ", ") + n.Name;
      names += std::string(", ") + kLockoutThreshold;
      throw EPeriodsError(std::string(kVariable) + ": unknown period '" + std::string(name) +
                          "' (known: " + names + ")");
    }
    periods.*(known->Field) = TMs(ReadMilliseconds(name, item.substr(equals + 1), known->Least));
  }
  return periods;
}

}  // namespace qv
