#include "capture/debug_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/errors.h"

namespace qv {

namespace fs = std::filesystem;

std::optional<std::string> DebugFolder(const std::string& AProgramDir) {
  std::error_code ec;
  if (!fs::is_directory(AProgramDir + "Debug", ec)) return std::nullopt;
  return AProgramDir + "Debug/";
}

void EmptyDebugFolder(const std::string& AProgramDir) {
  const std::optional<std::string> dir = DebugFolder(AProgramDir);
  if (!dir) return;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code entryEc;
    // A link to a folder counts as a folder: it is neither followed nor removed.
    if (it->is_directory(entryEc)) continue;
    fs::remove(it->path(), entryEc);
  }
}

std::string JsonDumpFileName(const std::string& ADebugDir, int AJsonIdx) {
  char name[32];
  std::snprintf(name, sizeof name, "%.3d_json.js", AJsonIdx);
  return ADebugDir + name;
}

void WriteDebugFile(const std::string& AFileName, std::string_view ABytes) {
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  if (out) out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  if (out) out.close();
  if (!out) throw EPlatformError("Cannot write " + AFileName);
}

}  // namespace qv
