#pragma once
// Local date-time as days in a double, and an injectable clock so time rules are tested
// without sleeping.

#include <cstdint>

namespace qv {

using TDateTime = double;  // days; the fraction is the time of day

class IClock {
 public:
  virtual ~IClock() = default;
  virtual TDateTime Now() const = 0;
};

// The system's local time.
class TSystemClock : public IClock {
 public:
  TDateTime Now() const override;
  static const TSystemClock& Instance();
};

// A clock that only moves when told to.
class TManualClock : public IClock {
 public:
  explicit TManualClock(TDateTime start = 45000.0) : now_(start) {}
  TDateTime Now() const override { return now_; }
  void Set(TDateTime t) { now_ = t; }
  void AdvanceMs(int64_t ms) { now_ += static_cast<double>(ms) / 86400000.0; }

 private:
  TDateTime now_;
};

// Elapsed time between two date-times in whole milliseconds: the absolute difference, modulo
// one day.
int64_t MillisecondsBetween(TDateTime a, TDateTime b);

}  // namespace qv
