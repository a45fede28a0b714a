#pragma once
// An xcb connection of its own, for a part that reads its events apart from the desktop's
// (damage, the pointer's shape, the clipboard), with the root of the display's screen.

#include <xcb/xcb.h>

#include <memory>

namespace qv {

struct TXcbDisconnect {
  void operator()(xcb_connection_t* AConnection) const { xcb_disconnect(AConnection); }
};
using TXcbConnection = std::unique_ptr<xcb_connection_t, TXcbDisconnect>;

struct TXcbScreenConnection {
  TXcbConnection Connection;  // empty when the server cannot be reached
  xcb_window_t Root = 0;
};

// ADisplayName nullptr: the one DISPLAY names.
TXcbScreenConnection ConnectXcbScreen(const char* ADisplayName);

}  // namespace qv
