#include "app/exit_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace qv {
namespace {

sigset_t ExitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockExitSignals() {
  sigset_t set = ExitSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TExitSignals::TExitSignals(QObject* AParent) : QObject(AParent) {
  sigset_t set = ExitSignalSet();
  FFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (FFd < 0) return;
  FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    signalfd_siginfo info{};
    while (read(FFd, &info, sizeof info) == sizeof info) {
    }
    emit Received();
  });
}

TExitSignals::~TExitSignals() {
  if (FFd >= 0) close(FFd);
}

}  // namespace qv
