#pragma once
// The pause between two capture passes of a wait: it lasts the wait period, and ends as soon
// as drawing is reported on the desktop (when it can tell), though never sooner than a few
// milliseconds after the previous pass. Shared by the /json wait of the old rule and the
// viewers' wait.

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/damage_source.h"

namespace qv {

class TPassPacer {
 public:
  // AWake: reports of drawing; none, and every pause lasts APause.
  TPassPacer(boost::asio::io_context& AIo, IDamageSource* AWake, std::chrono::milliseconds APause);
  TPassPacer(const TPassPacer&) = delete;
  TPassPacer& operator=(const TPassPacer&) = delete;

  // Runs ARun once the pause is over; replaces a pause already running.
  void Arm(std::function<void()> ARun);
  void Cancel();
  bool Armed() const { return static_cast<bool>(FRun); }
  // A pass has just begun: the shortest gap before the next counts from now.
  void PassBegins() { FLastPass = std::chrono::steady_clock::now(); }

 private:
  void ArmWake(unsigned AGeneration);
  void Fire(unsigned AGeneration);

  boost::asio::steady_timer FTimer;
  IDamageSource* FWake;
  std::optional<boost::asio::posix::stream_descriptor> FWakeDescriptor;
  std::chrono::milliseconds FPause;
  std::chrono::steady_clock::time_point FLastPass;
  std::function<void()> FRun;
  unsigned FGeneration = 0;
};

}  // namespace qv
