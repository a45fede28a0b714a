#include "tests/settings/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {

TTempDir::TTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "qv-settings-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FPath = templ;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::string ReadFileBytes(const std::string& AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFileBytes(const std::string& AFileName, const std::string& ABytes) {
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  out << ABytes;
}

}  // namespace qv::test
