#pragma once
// SIGINT, SIGTERM and SIGHUP as events of the GUI thread, so that they end the program as
// Exit does (settings saved) instead of killing it.

#include <QObject>

class QSocketNotifier;

namespace qv {

// Blocks the three signals for this thread and every thread it starts later; call it before
// any thread is started.
void BlockExitSignals();

class TExitSignals : public QObject {
  Q_OBJECT

 public:
  explicit TExitSignals(QObject* AParent = nullptr);
  ~TExitSignals() override;

 signals:
  void Received();

 private:
  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace qv
