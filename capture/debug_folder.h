#pragma once
// The Debug folder next to the program: when it exists, every frame document and the images
// then waiting in the cache are written into it, so a developer can see what browsers got.
//
// The folder is opened once per use without following a link, and everything in it is done
// relative to that open folder: a Debug that is a symbolic link, or a link swapped in while
// the folder is walked, can never make the program delete or write files elsewhere. Dumps
// are pictures of the desktop: they are made readable by the program's user only.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// An open Debug folder.
class TDebugDir {
 public:
  TDebugDir(int AFd, std::string APath) : FFd(AFd), FPath(std::move(APath)) {}
  ~TDebugDir();
  TDebugDir(TDebugDir&& AOther) noexcept;
  TDebugDir(const TDebugDir&) = delete;
  TDebugDir& operator=(const TDebugDir&) = delete;
  TDebugDir& operator=(TDebugDir&&) = delete;

  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }  // ending in "/"

 private:
  int FFd;
  std::string FPath;
};

// AProgramDir (ending in "/") + "Debug", opened, when it is a real folder; nothing when it is
// absent, a symbolic link or no folder (AWhyNot, when given, then says which, empty when
// absent). Looked up afresh at every call: the folder can be made or removed while the
// program runs.
std::optional<TDebugDir> OpenDebugFolder(const std::string& AProgramDir,
                                         std::string* AWhyNot = nullptr);

// AProgramDir followed by "Debug/" when that is a real folder, else nothing.
std::optional<std::string> DebugFolder(const std::string& AProgramDir);

// Deletes the files directly inside the Debug folder; sub-folders and their contents stay,
// and so do links to folders. A file that cannot be deleted stays too, without a report; no
// folder, nothing happens. A Debug that is a link or no folder is left alone, with one line
// on standard error that says why.
void EmptyDebugFolder(const std::string& AProgramDir);

// The dump file name of document AJsonIdx: "%.3d_json.js" inside ADebugDir.
std::string JsonDumpFileName(const std::string& ADebugDir, int AJsonIdx);

// Creates or replaces the file AName inside ADir with exactly ABytes, mode 0600, never
// through a link. Raises EPlatformError on failure.
void WriteDebugFile(const TDebugDir& ADir, const std::string& AName, std::string_view ABytes);
// The same for a full path (its last element is not followed either).
void WriteDebugFile(const std::string& AFileName, std::string_view ABytes);

}  // namespace qv
