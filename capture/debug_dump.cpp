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
  const std::optional<std::string> dir = DebugFolder(FProgramDir);
  if (!dir) return;
  WriteDebugFile(JsonDumpFileName(*dir, AJsonIdx), AJson);
  if (AEmbedded) return;
  ACache.ForEach(
      [&](const TCacheItem& AItem) { WriteDebugFile(AItem.DebugFileName(*dir), AItem.Bytes()); });
}

}  // namespace qv
