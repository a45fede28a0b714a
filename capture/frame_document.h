#pragma once
// The frame document: the JSON text a /json request answers, built from the mirrors' image
// parts. Browsers parse it as it stands, so every byte of its layout is fixed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

using TImageParts = std::vector<std::unique_ptr<TImagePart>>;
// The parts a document shows for a mirror; by default the mirror's own (DiffStreamList).
using TPartsOf = std::function<TImageParts&(TWindowMirror&)>;

// The window object of AMirror with AParts onto the end of AOut. The parts are handed over
// (embedded, or to the cache) and AParts is emptied.
void WindowToJson(std::string& AOut, const TWindowMirror& AMirror, TImageParts& AParts,
                  const TFrameContext& AContext);
// The same with the mirror's own parts.
void WindowToJson(std::string& AOut, TWindowMirror& AMirror, const TFrameContext& AContext);

// The whole document: every mirror whose process AFilter passes, bottom first, each through
// WindowToJson into the one text, with the parts APartsOf gives (the mirrors' own without),
// and the pointer shape's serial that ACursor names.
std::string BuildFrameDocument(const TMirrorList::TMirrors& AMirrors, const TProcessFilter& AFilter,
                               const TCursorWatch& ACursor, const TFrameContext& AContext,
                               const TPartsOf& APartsOf = nullptr);

// Room for a window object with AParts, so the text does not grow in steps while Base64
// pours in: every step would copy all the image text made so far.
size_t WindowJsonCapacity(const TImageParts& AParts, const TFrameContext& AContext);

}  // namespace qv
