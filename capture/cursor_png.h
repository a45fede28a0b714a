#pragma once
// The pointer's shape as a browser takes it for a CSS cursor: a PNG file with alpha.

#include <string>

#include "platform/cursor_source.h"

namespace qv {

// An RGBA PNG of the image, its colours taken back from premultiplied to straight alpha;
// raises EPlatformError for an empty image.
std::string CursorPng(const TCursorImage& AImage);
// True when no pixel of the image can be seen: the desktop hides the pointer.
bool CursorHidden(const TCursorImage& AImage);

}  // namespace qv
