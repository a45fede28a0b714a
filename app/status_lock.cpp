#include "app/status_lock.h"

namespace qv {
namespace {

// A namespace-scope object: constructed during static initialisation, before main, and
// destroyed only after main has returned.
std::recursive_mutex GStatusLock;

}  // namespace

std::recursive_mutex& StatusLock() {
  return GStatusLock;
}

}  // namespace qv
