#pragma once
// The static-file answer: maps a request path onto a file of the document folder.
//
// The path is percent-decoded and resolved ("." and ".."); a result outside the document
// folder is refused, also when a symbolic link leads out, comparing names exactly (case
// matters on this file system). Files that hold secrets or the program are answered as
// missing: every "*.ini" file, and the files named as never served (the settings file, the
// program, the NTLM user file, the TLS private key), compared by device and inode too, so
// a hard link or a second name of one of them is refused as well.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class TStaticResult { Found, Forbidden, NotFound };

struct TStaticLookup {
  TStaticResult Result = TStaticResult::NotFound;
  std::filesystem::path File;  // when Found
};

class TStaticFiles {
 public:
  TStaticFiles(const std::filesystem::path& ADocumentDir,
               const std::vector<std::filesystem::path>& ANeverServed);
  TStaticLookup Lookup(std::string_view APath) const;
  const std::filesystem::path& DocumentDir() const { return FDocumentDir; }
  // Files decided at a start (the NTLM user file, the private key) that are never served
  // either, besides those of the constructor; replaces the previous start's.
  void SetNeverServedToo(const std::vector<std::filesystem::path>& AFiles);

 private:
  bool IsNeverServed(const std::filesystem::path& AReal) const;

  std::filesystem::path FDocumentDir;  // lexically normal, no trailing separator
  std::vector<std::filesystem::path> FNeverServed;
  std::vector<std::filesystem::path> FNeverServedToo;
};

// The bytes of a file, or the errno of opening or reading it.
struct TFileBytes {
  int Error = 0;
  std::string Bytes;
};
TFileBytes ReadFileBytes(const std::filesystem::path& AFile);
// Errors that mean "try again", not "not there": out of descriptors or memory.
bool IsResourceShortage(int AError);

// "text/html", "image/png", ... by file extension; "application/octet-stream" otherwise.
std::string ContentTypeOf(const std::filesystem::path& AFile);

}  // namespace qv
