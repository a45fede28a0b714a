#include "platform/clock.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace qv {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

}  // namespace

TDateTime TSystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  double seconds = static_cast<double>(ts.tv_sec + local.tm_gmtoff) + ts.tv_nsec / 1e9;
  return kUnixEpochDays + seconds / 86400.0;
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
