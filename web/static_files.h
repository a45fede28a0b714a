#pragma once
// The static-file answer: maps a request path onto a file of the document folder.
//
// The path is percent-decoded and resolved ("." and ".."); a result outside the document
// folder is refused, also when a symbolic link leads out, comparing names exactly (case
// matters on this file system). The files named in ANeverServed (the settings file, the
// program) are answered as missing.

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

 private:
  std::filesystem::path FDocumentDir;  // lexically normal, no trailing separator
  std::vector<std::filesystem::path> FNeverServed;
};

// "text/html", "image/png", ... by file extension; "application/octet-stream" otherwise.
std::string ContentTypeOf(const std::filesystem::path& AFile);

}  // namespace qv
