#include "capture/frame_document.h"

#include <cstdio>

#include "platform/text/base64.h"

namespace qv {

namespace {

// printf-style formatting onto the end of AOut; every text that leaves the program is built
// from such a format string.
template <typename... Args>
void AppendFormat(std::string& AOut, const char* AFormat, Args... AArgs) {
  const int n = std::snprintf(nullptr, 0, AFormat, AArgs...);
  const size_t start = AOut.size();
  AOut.resize(start + static_cast<size_t>(n));
  // snprintf ends with a NUL, which lands on the string's own terminator.
  std::snprintf(AOut.data() + start, static_cast<size_t>(n) + 1, AFormat, AArgs...);
}

}  // namespace

size_t WindowJsonCapacity(const TImageParts& AParts, const TFrameContext& AContext) {
  const bool embedded = AContext.Options.EmbeddedImage;
  size_t n = 128;
  for (const auto& part : AParts) {
    n += 128 + (embedded ? 32 + (part->Stream().size() + 2) / 3 * 4 : 48 + AContext.Path.size());
  }
  return n;
}

void WindowToJson(std::string& AOut, TWindowMirror& AMirror, const TFrameContext& AContext) {
  WindowToJson(AOut, AMirror, AMirror.DiffStreamList(), AContext);
}

void WindowToJson(std::string& AOut, const TWindowMirror& AMirror, TImageParts& AParts,
                  const TFrameContext& AContext) {
  const int32_t handle = static_cast<int32_t>(AMirror.Handle());
  const TRect& bounds = AMirror.BoundsRect();
  AppendFormat(AOut,
               "{ \"hwnd\":\"%d\",\"zidx\":%d,\"left\":%d,\"top\":%d,\"width\":%d,\"height\":%d",
               handle, AMirror.zIndex(), bounds.Left, bounds.Top, bounds.Width(), bounds.Height());

  TImageParts& parts = AParts;
  if (parts.empty()) {
    AOut += "}";
    return;
  }

  AOut += ",\"imgs\": [";
  for (size_t i = 0; i < parts.size(); ++i) {
    const TImagePart& part = *parts[i];
    const TRect& r = part.Rect();
    AOut += i == 0 ? " " : " ,";
    AppendFormat(AOut, "{ \"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"img\": \"", r.Left, r.Top,
                 r.Width(), r.Height());
    if (AContext.Options.EmbeddedImage) {
      AOut += "data:image/";
      AOut += part.ImageType();
      AOut += ";base64,";
      AppendBase64(AOut, part.Stream());
    } else {
      std::string id;
      AppendFormat(id, "%.3d-%d-%d-%d-%d-%d", AContext.JsonIdx, handle, r.Left, r.Top, r.Right,
                   r.Bottom);
      AContext.Cache.AddImageToCache(id, part);
      AOut += AContext.Path;
      AOut += "/img?id=";
      AOut += id;
    }
    AOut += "\" }";
  }
  AOut += "]}";

  // The cache holds its own copies and embedded images are in the text already.
  parts.clear();
}

std::string BuildFrameDocument(const TMirrorList::TMirrors& AMirrors, const TProcessFilter& AFilter,
                               const TCursorWatch& ACursor, const TFrameContext& AContext,
                               const TPartsOf& APartsOf) {
  auto partsOf = [&](TWindowMirror& AMirror) -> TImageParts& {
    return APartsOf ? APartsOf(AMirror) : AMirror.DiffStreamList();
  };
  std::string document = "{\"windows\": [\r\n";
  size_t capacity = document.size() + 24;  // "]", the cursor's serial, "}"
  for (const auto& mirror : AMirrors) {
    if (AFilter.HasProcessId(mirror->ProcessId()))
      capacity += 3 + WindowJsonCapacity(partsOf(*mirror), AContext);
  }
  document.reserve(capacity);

  bool first = true;
  for (const auto& mirror : AMirrors) {
    if (!AFilter.HasProcessId(mirror->ProcessId())) continue;
    if (!first) document += ",\r\n";
    first = false;
    document += '\t';
    WindowToJson(document, *mirror, partsOf(*mirror), AContext);
  }
  document += "]";
  ACursor.AppendTo(document);
  document += "}";
  return document;
}

}  // namespace qv
