#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace qv {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

}  // namespace

TDateTime TSystemClock::Now() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const time_t seconds = system_clock::to_time_t(now);
  tm local{};
  localtime_r(&seconds, &local);
  const double unixMs =
      static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count());
  return kUnixEpochDays + (unixMs / 1000.0 + static_cast<double>(local.tm_gmtoff)) / 86400.0;
}

const TSystemClock& TSystemClock::Instance() {
  static const TSystemClock clock;
  return clock;
}

int64_t MillisecondsBetween(TDateTime a, TDateTime b) {
  // Each instant is rounded to its millisecond first, so that times a whole number of
  // milliseconds apart never come out one short through the double's rounding.
  auto ms = [](TDateTime t) { return static_cast<int64_t>(std::llround(t * kMsPerDay)); };
  return std::llabs(ms(a) - ms(b)) % static_cast<int64_t>(kMsPerDay);
}

}  // namespace qv
