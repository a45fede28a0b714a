#pragma once
// The Debug folder of one server: when the folder exists, every frame document and the
// images then waiting in the cache are written into it, so a developer can see what the
// browsers got. The server owns it and empties it once, as it starts; the file work itself
// is debug_folder.h's.

#include <cstdint>
#include <string>

namespace qv {

class TImageCache;

class TDebugDump {
 public:
  // AProgramDir ends in "/"; the folder is its "Debug/".
  explicit TDebugDump(std::string AProgramDir) : FProgramDir(std::move(AProgramDir)) {}

  // Deletes the files a previous run left in the folder.
  void Empty() const;
  // Writes document AJsonIdx and, unless its images are embedded in it, every image waiting
  // in ACache. Raises EPlatformError when a file cannot be written; no folder, nothing.
  void Dump(int32_t AJsonIdx, const std::string& AJson, bool AEmbedded,
            const TImageCache& ACache) const;

 private:
  std::string FProgramDir;
};

}  // namespace qv
