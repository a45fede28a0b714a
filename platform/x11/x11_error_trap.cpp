#include "platform/x11/x11_error_trap.h"

namespace qv {

namespace {
// The innermost trap in force; the desktop is used from one thread at a time.
TX11ErrorTrap* GActiveTrap = nullptr;
}  // namespace

TX11ErrorTrap::TX11ErrorTrap(Display* ADisplay)
    : FDisplay(ADisplay),
      FPrevious(XSetErrorHandler(&TX11ErrorTrap::OnError)),
      FOuter(GActiveTrap) {
  GActiveTrap = this;
}

// No sync here: the callers' requests all carry replies, so their errors have arrived by the
// time the call ends, and a round trip per call would cost every capture pass.
TX11ErrorTrap::~TX11ErrorTrap() {
  GActiveTrap = FOuter;
  XSetErrorHandler(FPrevious);
}

bool TX11ErrorTrap::Failed() {
  XSync(FDisplay, False);
  return FFailed;
}

int TX11ErrorTrap::OnError(Display*, XErrorEvent*) {
  if (GActiveTrap) GActiveTrap->FFailed = true;
  return 0;
}

}  // namespace qv
