#pragma once
// A fresh folder per test, removed afterwards, and the files the tests read and write.

#include <string>

namespace qv::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& AName) const { return FPath + "/" + AName; }

 private:
  std::string FPath;
};

std::string ReadFileBytes(const std::string& AFileName);
void WriteFileBytes(const std::string& AFileName, const std::string& ABytes);

}  // namespace qv::test
