#pragma once
// An Xlib display connection as an owned value: opened with the lost-server handling of
// x11_io_error.h, closed when its owner goes (unless the server is gone already: closing
// then could wait forever for a reply that never comes).

#include <memory>

typedef struct _XDisplay Display;

namespace qv {

struct TX11DisplayClose {
  void operator()(Display* ADisplay) const;
};
using TX11Display = std::unique_ptr<Display, TX11DisplayClose>;

// Raises EPlatformError "Cannot open display ..." when the server cannot be reached.
TX11Display OpenX11Display(const char* ADisplayName);

}  // namespace qv
