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

// printf-style formatting into a std::string; every text that leaves the program is built
// from such a format string.
template <typename... Args>
std::string Format(const char* AFormat, Args... AArgs) {
  const int n = std::snprintf(nullptr, 0, AFormat, AArgs...);
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, AFormat, AArgs...);
  return out;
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
  bool first = true;
  for (const auto& mirror : FMirrorList) {
    if (!HasProcessId(mirror->ProcessId())) continue;
    if (!first) document += ",\r\n";
    first = false;
    document += '\t';
    document += WindowToJson(*mirror, APath);
  }
  document += "]}";

  DumpDebugFiles(document);
  return document;
}

std::string TMirrorManager::WindowToJson(TWindowMirror& AMirror, const std::string& APath) {
  const int32_t handle = static_cast<int32_t>(AMirror.Handle());
  const TRect& bounds = AMirror.BoundsRect();
  std::string result =
      Format("{ \"hwnd\":\"%d\",\"zidx\":%d,\"left\":%d,\"top\":%d,\"width\":%d,\"height\":%d",
             handle, AMirror.zIndex(), bounds.Left, bounds.Top, bounds.Width(), bounds.Height());

  auto& parts = AMirror.DiffStreamList();
  if (parts.empty()) {
    result += "}";
    return result;
  }

  result += ",\"imgs\": [";
  for (size_t i = 0; i < parts.size(); ++i) {
    const TImagePart& part = *parts[i];
    const TRect& r = part.Rect();
    result += i == 0 ? " " : " ,";
    result += Format("{ \"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"img\": \"", r.Left, r.Top, r.Width(),
                     r.Height());
    if (FEmbeddedImage) {
      result += "data:image/";
      result += part.ImageType();
      result += ";base64,";
      AppendBase64(result, part.Stream());
    } else {
      const std::string id =
          Format("%.3d-%d-%d-%d-%d-%d", FJsonIdx, handle, r.Left, r.Top, r.Right, r.Bottom);
      AddImageToCache(id, part);
      result += APath;
      result += "/img?id=";
      result += id;
    }
    result += "\" }";
  }
  result += "]}";

  // The cache holds its own copies and embedded images are in the text already.
  parts.clear();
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
