#pragma once
// The status lock: one process-wide, re-entrant lock that exists before the program's entry
// code runs and after its message loop has ended. SetStatus holds it while it changes the
// status text.

#include <mutex>

namespace qv {

std::recursive_mutex& StatusLock();

}  // namespace qv
