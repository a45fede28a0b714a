#include "capture/debug_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A Debug that is a link (to a folder or to a file) or no folder: nothing outside is
// emptied, nothing is dumped, and standard error says why.
TEST(DebugFolder, LinksAreNeverFollowed) {
  const struct {
    const char* What;
    bool LinkToFolder;
    const char* Why;
  } cases[] = {{"link to a folder", true, "is a symbolic link"},
               {"link to a file", false, "is a symbolic link"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir program;
    TTempDir outside;
    Touch(outside.Path() / "precious.txt", "keep me");
    if (c.LinkToFolder) {
      fs::create_directory_symlink(outside.Path(), program.Path() / "Debug");
    } else {
      fs::create_symlink(outside.Path() / "precious.txt", program.Path() / "Debug");
    }
    ::testing::internal::CaptureStderr();
    EmptyDebugFolder(program.Dir());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.Why), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(fs::exists(outside.Path() / "precious.txt"));
    EXPECT_FALSE(DebugFolder(program.Dir()).has_value());
    EXPECT_FALSE(OpenDebugFolder(program.Dir()).has_value());
  }
}

TEST(DebugFolder, AFileNamedDebugIsReported) {
  TTempDir program;
  Touch(program.Path() / "Debug");
  ::testing::internal::CaptureStderr();
  EmptyDebugFolder(program.Dir());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not a folder"), std::string::npos);
}

TEST(DebugFolder, DumpsArePrivateAndNeverWrittenThroughALink) {
  TTempDir program;
  TTempDir outside;
  fs::create_directory(program.Path() / "Debug");
  std::optional<TDebugDir> dir = OpenDebugFolder(program.Dir());
  ASSERT_TRUE(dir.has_value());
  WriteDebugFile(*dir, "001_json.js", "{}");
  struct stat st {};
  ASSERT_EQ(stat((program.Path() / "Debug" / "001_json.js").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A dump written before with a wider mode becomes private too.
  chmod((program.Path() / "Debug" / "001_json.js").c_str(), 0644);
  WriteDebugFile(*dir, "001_json.js", "{}");
  ASSERT_EQ(stat((program.Path() / "Debug" / "001_json.js").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Touch(outside.Path() / "target.txt", "keep me");
  fs::create_symlink(outside.Path() / "target.txt", program.Path() / "Debug" / "002_json.js");
  EXPECT_THROW(WriteDebugFile(*dir, "002_json.js", "overwritten"), EPlatformError);
  std::ifstream in(outside.Path() / "target.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

// The folder swapped for a link after it was opened: the work stays in the folder opened.
TEST(DebugFolder, ALinkSwappedInAfterOpeningChangesNothing) {
  TTempDir program;
  TTempDir outside;
  const fs::path debug = program.Path() / "Debug";
  fs::create_directory(debug);
  std::optional<TDebugDir> dir = OpenDebugFolder(program.Dir());
  ASSERT_TRUE(dir.has_value());
  fs::rename(debug, program.Path() / "Debug-moved");
  fs::create_directory_symlink(outside.Path(), debug);
  WriteDebugFile(*dir, "003_json.js", "{}");
  EXPECT_FALSE(fs::exists(outside.Path() / "003_json.js"));
  EXPECT_TRUE(fs::exists(program.Path() / "Debug-moved" / "003_json.js"));
}

}  // namespace
}  // namespace qv
