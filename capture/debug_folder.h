#pragma once
// The Debug folder next to the program: when it exists, every frame document and the images
// then waiting in the cache are written into it, so a developer can see what browsers got.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// AProgramDir (ending in "/") followed by "Debug/" when that folder exists, else nothing.
// Looked up afresh at every call: the folder can be made or removed while the program runs.
std::optional<std::string> DebugFolder(const std::string& AProgramDir);

// Deletes the files directly inside the Debug folder; sub-folders and their contents stay.
// A file that cannot be deleted stays too, without a report; no folder, nothing happens.
void EmptyDebugFolder(const std::string& AProgramDir);

// The dump file name of document AJsonIdx: "%.3d_json.js" inside ADebugDir.
std::string JsonDumpFileName(const std::string& ADebugDir, int AJsonIdx);

// Creates or replaces AFileName with exactly ABytes. Raises EPlatformError on failure.
void WriteDebugFile(const std::string& AFileName, std::string_view ABytes);

}  // namespace qv
