#include "capture/debug_dump.h"

#include <optional>

#include "capture/debug_folder.h"
#include "capture/image_cache.h"

namespace qv {

void TDebugDump::Empty() const {
  EmptyDebugFolder(FProgramDir);
}

void TDebugDump::Dump(int32_t AJsonIdx, const std::string& AJson, bool AEmbedded,
                      const TImageCache& ACache) const {
  // Everything through the one open folder, never through a link.
  const std::optional<TDebugDir> dir = OpenDebugFolder(FProgramDir);
  if (!dir) return;
  WriteDebugFile(*dir, JsonDumpFileName("", AJsonIdx), AJson);
  if (AEmbedded) return;
  ACache.ForEach(
      [&](const TCacheItem& AItem) { WriteDebugFile(*dir, AItem.DebugFileName(""), AItem.Bytes()); });
}

}  // namespace qv
