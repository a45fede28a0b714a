#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace qv {
namespace {

TEST(Clock, MillisecondsBetweenIsAbsoluteWholeAndModuloOneDay) {
  TManualClock c;
  const TDateTime start = c.Now();
  struct Case {
    int64_t Advance;
    int64_t Expected;
  };
  for (const Case& k : {Case{0, 0}, Case{1, 1}, Case{999, 999}, Case{1000, 1000}, Case{86400000, 0},
                        Case{86400000 + 5, 5}}) {
    c.Set(start);
    c.AdvanceMs(k.Advance);
    EXPECT_EQ(MillisecondsBetween(start, c.Now()), k.Expected) << k.Advance;
    EXPECT_EQ(MillisecondsBetween(c.Now(), start), k.Expected) << k.Advance;
  }
}

TEST(Clock, SystemClockIsLocalTimeInDays) {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  double expected = 25569.0 + static_cast<double>(t + local.tm_gmtoff) / 86400.0;
  EXPECT_LT(std::fabs(TSystemClock::Instance().Now() - expected), 5.0 / 86400.0);
}

}  // namespace
}  // namespace qv
