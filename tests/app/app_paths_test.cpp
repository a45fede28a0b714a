// The program's folders: next to itself when run from its build or unpacked folder, the
// installed data folder and the user's configuration folder when run from the install bin.

#include "app/app_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

class AppPathsTest : public testing::Test {
 protected:
  AppPathsTest() {
    std::string templ = (fs::temp_directory_path() / "qv-paths-XXXXXX").string();
    FRoot = mkdtemp(templ.data());
    fs::create_directories(FRoot + "/usr/bin");
    fs::create_directories(FRoot + "/build/bin");
  }
  ~AppPathsTest() override { fs::remove_all(FRoot); }
  TInstallDirs Install() const { return {FRoot + "/usr/bin", FRoot + "/usr/share/quorvel-server"}; }
  std::string FRoot;
};

TEST_F(AppPathsTest, BuildFolderKeepsEverythingNextToTheProgram) {
  TAppPaths p = AppPathsFor(FRoot + "/build/bin/quorvel-server", Install(), "/home/u/.config");
  EXPECT_FALSE(p.Installed);
  EXPECT_EQ(p.ProgramFile, FRoot + "/build/bin/quorvel-server");
  EXPECT_EQ(p.DocumentDir, FRoot + "/build/bin/");
  EXPECT_EQ(p.StateDir, FRoot + "/build/bin/");
  EXPECT_EQ(p.SettingsFile, FRoot + "/build/bin/quorvel-server.ini");
}

TEST_F(AppPathsTest, ExtensionIsReplaced) {
  TAppPaths p = AppPathsFor(FRoot + "/build/bin/server.bin", Install(), "/c");
  EXPECT_EQ(p.SettingsFile, FRoot + "/build/bin/server.ini");
}

TEST_F(AppPathsTest, InstalledProgramUsesDataAndConfigFolders) {
  TAppPaths p = AppPathsFor(FRoot + "/usr/bin/quorvel-server", Install(), "/home/u/.config");
  EXPECT_TRUE(p.Installed);
  EXPECT_EQ(p.DocumentDir, FRoot + "/usr/share/quorvel-server/");
  EXPECT_EQ(p.StateDir, "/home/u/.config/quorvel-server/");
  EXPECT_EQ(p.SettingsFile, "/home/u/.config/quorvel-server/quorvel-server.ini");
}

TEST_F(AppPathsTest, InstalledBinReachedThroughALinkCounts) {
  fs::create_symlink(FRoot + "/usr", FRoot + "/link");
  TAppPaths p = AppPathsFor(FRoot + "/link/bin/quorvel-server", Install(), "/c");
  EXPECT_TRUE(p.Installed);
}

TEST_F(AppPathsTest, PrepareMakesOnlyTheInstalledStateFolder) {
  TAppPaths p = AppPathsFor(FRoot + "/usr/bin/quorvel-server", Install(), FRoot + "/cfg");
  PrepareStateDir(p);
  EXPECT_TRUE(fs::is_directory(FRoot + "/cfg/quorvel-server"));
  EXPECT_EQ(fs::status(FRoot + "/cfg/quorvel-server").permissions() & fs::perms::all,
            fs::perms::owner_all);
  TAppPaths q = AppPathsFor(FRoot + "/build/bin/quorvel-server", Install(), FRoot + "/cfg2");
  PrepareStateDir(q);
  EXPECT_FALSE(fs::exists(FRoot + "/cfg2"));
}

}  // namespace
}  // namespace qv
