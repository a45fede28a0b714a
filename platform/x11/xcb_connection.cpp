#include "platform/x11/xcb_connection.h"

#include <utility>

namespace qv {

TXcbScreenConnection ConnectXcbScreen(const char* ADisplayName) {
  int screenNumber = 0;
  TXcbConnection c(xcb_connect(ADisplayName, &screenNumber));
  if (xcb_connection_has_error(c.get())) return {};
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (; screenNumber > 0 && it.rem; --screenNumber) xcb_screen_next(&it);
  if (!it.rem) return {};
  const xcb_window_t root = it.data->root;
  return {std::move(c), root};
}

}  // namespace qv
