#pragma once
// The keyboard and wheel endpoints:
//   /keyboard?key=K&code=C&action=down|up  one key press or release (KeyboardEvent.key and
//                                           .code, percent-encoded UTF-8)
//   /wheel?x=X&y=Y&dx=DX&dy=DY             scrolling at desktop pixel (X, Y); 120 units of
//                                           DX or DY make one click
// Both answer an empty "200 OK" with the no-cache lines, as /mouse does, or "400 Bad
// Request" with a one-line reason and nothing injected.

#include "platform/key_sink.h"
#include "platform/mouse_sink.h"
#include "web/http_answer.h"
#include "web/http_request.h"

namespace qv {

// /mouse?x=X&y=Y&btn=B&action=down|up (see MouseEvent). Raises ERangeError or EIntOverflow,
// injecting nothing, for a point or button out of range.
THttpAnswer ServeMouse(IMouseSink& AMouse, const THttpRequest& ARequest);
THttpAnswer ServeKeyboard(IKeySink& AKeys, const THttpRequest& ARequest);
// Raises ERangeError, injecting nothing, for a point far outside the desktop (as /mouse).
THttpAnswer ServeWheel(IMouseSink& AMouse, IKeySink& AKeys, const THttpRequest& ARequest);

}  // namespace qv
