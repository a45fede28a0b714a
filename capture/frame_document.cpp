// The frame document: the JSON text a /json request answers, built from the mirrors' image
// parts. Browsers parse it as it stands, so every byte of its layout is fixed.

#include <cstdio>
#include <mutex>
#include <string>

#include "capture/base64.h"
#include "capture/cache_bound.h"
#include "capture/debug_folder.h"
#include "capture/mirror_manager.h"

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

// Room for a window object's text, so the document does not grow in steps while Base64
// pours in: every step would copy all the image text made so far.
size_t WindowJsonCapacity(const TWindowMirror& AMirror, bool AEmbedded, size_t APathLength) {
  size_t n = 128;
  for (const auto& part : AMirror.DiffStreamList()) {
    n += 128 + (AEmbedded ? 32 + (part->Stream().size() + 2) / 3 * 4 : 48 + APathLength);
  }
  return n;
}

// The window object of AMirror onto the end of AOut, as WindowToJson makes it; the document
// is built in one piece so that no image text is copied from one string into another.
void AppendWindowJson(std::string& AOut, TMirrorManager& AManager, int32_t AJsonIdx,
                      TWindowMirror& AMirror, const std::string& APath) {
  const int32_t handle = static_cast<int32_t>(AMirror.Handle());
  const TRect& bounds = AMirror.BoundsRect();
  AppendFormat(AOut,
               "{ \"hwnd\":\"%d\",\"zidx\":%d,\"left\":%d,\"top\":%d,\"width\":%d,\"height\":%d",
               handle, AMirror.zIndex(), bounds.Left, bounds.Top, bounds.Width(), bounds.Height());

  auto& parts = AMirror.DiffStreamList();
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
    if (AManager.EmbeddedImage()) {
      AOut += "data:image/";
      AOut += part.ImageType();
      AOut += ";base64,";
      AppendBase64(AOut, part.Stream());
    } else {
      std::string id;
      AppendFormat(id, "%.3d-%d-%d-%d-%d-%d", AJsonIdx, handle, r.Left, r.Top, r.Right, r.Bottom);
      AManager.AddImageToCache(id, part);
      AOut += APath;
      AOut += "/img?id=";
      AOut += id;
    }
    AOut += "\" }";
  }
  AOut += "]}";

  // The cache holds its own copies and embedded images are in the text already.
  parts.clear();
}

}  // namespace

std::string TMirrorManager::getJson(const std::string& APath) {
  RemoveInactiveMirrors();
  ++FJsonIdx;
  {
    std::lock_guard<std::recursive_mutex> lock(FImageCacheCs);
    DropExpiredImages(FImageCache, FClock.Now());
  }

  std::string document = "{\"windows\": [\r\n";
  size_t capacity = document.size() + 2;
  for (const auto& mirror : FMirrorList) {
    if (HasProcessId(mirror->ProcessId())) {
      capacity += 3 + WindowJsonCapacity(*mirror, FEmbeddedImage, APath.size());
    }
  }
  document.reserve(capacity);

  bool first = true;
  for (const auto& mirror : FMirrorList) {
    if (!HasProcessId(mirror->ProcessId())) continue;
    if (!first) document += ",\r\n";
    first = false;
    document += '\t';
    AppendWindowJson(document, *this, FJsonIdx, *mirror, APath);
  }
  document += "]";
  FCursor.AppendTo(document);
  document += "}";
  {
    // Once per document rather than per image: summing the cache at every insertion made
    // filling it quadratic.
    std::lock_guard<std::recursive_mutex> lock(FImageCacheCs);
    KeepImagesWithinBytes(FImageCache);
  }

  DumpDebugFiles(document);
  return document;
}

std::string TMirrorManager::WindowToJson(TWindowMirror& AMirror, const std::string& APath) {
  std::string result;
  result.reserve(WindowJsonCapacity(AMirror, FEmbeddedImage, APath.size()));
  AppendWindowJson(result, *this, FJsonIdx, AMirror, APath);
  return result;
}

void TMirrorManager::DumpDebugFiles(const std::string& AJson) {
  const std::optional<std::string> dir = DebugFolder(FProgramDir);
  if (!dir) return;
  WriteDebugFile(JsonDumpFileName(*dir, FJsonIdx), AJson);
  if (FEmbeddedImage) return;
  std::lock_guard<std::recursive_mutex> lock(FImageCacheCs);
  for (const auto& entry : FImageCache) {
    WriteDebugFile(entry.second->DebugFileName(*dir), entry.second->Bytes());
  }
}

}  // namespace qv
