#pragma once
// The frame document: the JSON text a /json request answers, built from the mirrors' image
// parts. Browsers parse it as it stands, so every byte of its layout is fixed.

#include <cstdint>
#include <string>

#include "capture/client_options.h"
#include "capture/cursor_watch.h"
#include "capture/image_cache.h"
#include "capture/mirror_list.h"
#include "capture/process_filter.h"
#include "capture/window_mirror.h"

namespace qv {

// What a document is made with, besides its mirrors.
struct TFrameContext {
  const TClientOptions& Options;  // EmbeddedImage: images as data URLs, else through ACache
  TImageCache& Cache;             // where images of cached-mode documents wait for /img
  int32_t JsonIdx;                // the document's number, part of every image ID
  const std::string& Path;        // put before "/img?id=" in cached mode
};

// The window object of AMirror onto the end of AOut. Its parts are handed over (embedded,
// or to the cache) and the mirror's part list is emptied.
void WindowToJson(std::string& AOut, TWindowMirror& AMirror, const TFrameContext& AContext);

// The whole document: every mirror whose process AFilter passes, bottom first, each through
// WindowToJson into the one text, and the pointer shape's serial that ACursor names.
std::string BuildFrameDocument(const TMirrorList::TMirrors& AMirrors, const TProcessFilter& AFilter,
                               const TCursorWatch& ACursor, const TFrameContext& AContext);

// Room for AMirror's window object, so the text does not grow in steps while Base64 pours
// in: every step would copy all the image text made so far.
size_t WindowJsonCapacity(const TWindowMirror& AMirror, const TFrameContext& AContext);

}  // namespace qv
