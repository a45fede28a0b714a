#pragma once
// The pointer's shape for the pages, fetched when a frame document names a serial the page
// does not have yet:
//   /cursor  {"serial":N,"x":HOTX,"y":HOTY,"width":W,"height":H,"img":"data:image/png;..."}
// "img" is empty while the desktop hides the pointer, and the whole answer is {"serial":0}
// when the shape cannot be read. Answered with the no-cache lines.

#include "platform/cursor_source.h"
#include "web/http_answer.h"

namespace qv {

THttpAnswer ServeCursor(ICursorSource& ASource);

}  // namespace qv
