#pragma once
// Readable rectangles in test failure messages.

#include <ostream>

#include "platform/rect.h"

namespace qv {

inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

}  // namespace qv
