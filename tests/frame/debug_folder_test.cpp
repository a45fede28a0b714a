#include "capture/debug_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/frame/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& p, const std::string& bytes = "x") {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(DebugFolder, AbsentFolderIsNothing) {
  TTempDir program;
  EXPECT_FALSE(DebugFolder(program.Dir()).has_value());
  EmptyDebugFolder(program.Dir());
  EXPECT_FALSE(fs::exists(program.Path() / "Debug"));
}

TEST(DebugFolder, AFileNamedDebugIsNoFolder) {
  TTempDir program;
  Touch(program.Path() / "Debug");
  EXPECT_FALSE(DebugFolder(program.Dir()).has_value());
  EmptyDebugFolder(program.Dir());
  EXPECT_TRUE(fs::is_regular_file(program.Path() / "Debug"));
}

TEST(DebugFolder, EmptyingDeletesFilesButKeepsFolders) {
  TTempDir program;
  TTempDir outside;
  const fs::path debug = program.Path() / "Debug";
  fs::create_directories(debug / "sub" / "deeper");
  for (const char* name : {"001_json.js", "001-5-0-0-1-1.png", "noextension", ".hidden"}) {
    Touch(debug / name);
  }
  Touch(debug / "sub" / "kept.txt");
  Touch(debug / "sub" / "deeper" / "kept.png");
  Touch(outside.Path() / "target.txt");
  fs::create_directory_symlink(outside.Path(), debug / "linked-folder");

  ASSERT_EQ(DebugFolder(program.Dir()), program.Dir() + "Debug/");
  EmptyDebugFolder(program.Dir());

  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(debug)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"linked-folder", "sub"}));
  EXPECT_TRUE(fs::exists(debug / "sub" / "kept.txt"));
  EXPECT_TRUE(fs::exists(debug / "sub" / "deeper" / "kept.png"));
  EXPECT_TRUE(fs::exists(outside.Path() / "target.txt"));
}

TEST(DebugFolder, DumpFileNames) {
  const struct {
    int idx;
    const char* name;
  } cases[] = {{1, "D/001_json.js"},
               {7, "D/007_json.js"},
               {999, "D/999_json.js"},
               {1000, "D/1000_json.js"},
               {123456, "D/123456_json.js"}};
  for (const auto& c : cases) EXPECT_EQ(JsonDumpFileName("D/", c.idx), c.name);
}

TEST(DebugFolder, WriteReplacesTheWholeFile) {
  TTempDir dir;
  const std::string file = dir.Dir() + "001_json.js";
  Touch(file, "a much longer earlier content");
  const std::string bytes("{\"windows\": [\r\n]}\0tail", 22);
  WriteDebugFile(file, bytes);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST(DebugFolder, WriteIntoAVanishedFolderFails) {
  TTempDir dir;
  EXPECT_THROW(WriteDebugFile(dir.Dir() + "gone/001_json.js", "x"), EPlatformError);
}

}  // namespace
}  // namespace qv
