#include "web/security_periods.h"

#include <charconv>
#include <cstdlib>

namespace qv {

TSecurityPeriods TSecurityPeriods::FromEnvironment() {
  const char* text = std::getenv("QV_TEST_PERIODS");
  return text ? FromText(text) : TSecurityPeriods{};
}

TSecurityPeriods TSecurityPeriods::FromText(std::string_view AText) {
  TSecurityPeriods p;
  while (!AText.empty()) {
    size_t comma = AText.find(',');
    std::string_view item = AText.substr(0, comma);
    AText = comma == std::string_view::npos ? std::string_view() : AText.substr(comma + 1);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = item.substr(0, eq), number = item.substr(eq + 1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || value < 0) continue;
    if (name == "LockoutThreshold") {
      p.LockoutThreshold = value > 1000000 ? 1000000 : static_cast<int>(value);
    } else if (name == "LockoutWindow") {
      p.LockoutWindowMs = value;
    } else if (name == "LockoutFirst") {
      p.LockoutFirstMs = value;
    } else if (name == "LockoutMax") {
      p.LockoutMaxMs = value;
    } else if (name == "StatusLine") {
      p.StatusLineMs = value;
    } else if (name == "HandshakeDeadline") {
      p.HandshakeDeadlineMs = value;
    }
  }
  return p;
}

}  // namespace qv
