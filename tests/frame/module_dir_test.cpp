#include "capture/module_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/frame/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// What the probe program prints when started from AProgram.
std::string ProbeOutput(const fs::path& AProgram) {
  FILE* pipe = popen(("'" + AProgram.string() + "'").c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST(GetModuleDir, IsTheFolderOfThisTestProgram) {
  EXPECT_EQ(GetModuleDir(), fs::canonical(QV_FRAME_TEST_BIN_DIR).string() + "/");
}

TEST(GetModuleDir, FollowsTheProgramWhereverItLies) {
  TTempDir top;
  const struct {
    const char* what;
    fs::path dir;
  } cases[] = {
      {"short path", top.Path() / "bin"},
      // Well past the 255 characters of the original name buffer.
      {"long path",
       top.Path() / std::string(120, 'a') / std::string(120, 'b') / std::string(120, 'c')},
      {"spaces and dots", top.Path() / "my programs" / "v1.2"},
  };
  for (const auto& c : cases) {
    fs::create_directories(c.dir);
    const fs::path program = c.dir / "probe";
    fs::copy_file(QV_MODULE_DIR_PROBE, program);
    EXPECT_EQ(ProbeOutput(program), fs::canonical(c.dir).string() + "/") << c.what;
  }
}

}  // namespace
}  // namespace qv
