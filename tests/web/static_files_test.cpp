// The static-file lookup: the document folder's bounds, links leading out, folders, files
// that are never served.
#include "web/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {
namespace fs = std::filesystem;

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("qv-static-" + std::to_string(getpid()));
    fs::remove_all(FRoot);
    fs::create_directories(FRoot / "App" / "sub");
    fs::create_directories(FRoot / "app");
    fs::create_directories(FRoot / "App" / "withindex");
    Write(FRoot / "App" / "page.htm");
    Write(FRoot / "App" / "a b.txt");
    Write(FRoot / "App" / "\xC3\xA4.txt");
    Write(FRoot / "App" / "sub" / "x.js");
    Write(FRoot / "App" / "withindex" / "index.html");
    Write(FRoot / "App" / "quorvel-server.ini");
    Write(FRoot / "App" / "quorvel-server");
    Write(FRoot / "app" / "secret.txt");
    Write(FRoot / "outside.txt");
    fs::create_symlink(FRoot / "outside.txt", FRoot / "App" / "link-out");
    fs::create_symlink(FRoot / "app", FRoot / "App" / "dir-out");
    fs::create_symlink(FRoot / "App" / "page.htm", FRoot / "App" / "link-in");
    fs::create_symlink(FRoot / "App" / "quorvel-server.ini", FRoot / "App" / "ini-link");
  }
  void TearDown() override { fs::remove_all(FRoot); }
  static void Write(const fs::path& p) { std::ofstream(p) << "x"; }

  TStaticResult Result(const std::string& APath) {
    TStaticFiles files(FRoot / "App",
                       {FRoot / "App" / "quorvel-server.ini", FRoot / "App" / "quorvel-server"});
    return files.Lookup(APath).Result;
  }

  fs::path FRoot;
};

TEST_F(StaticFilesTest, AnswersByPath) {
  struct TCase {
    const char* Path;
    TStaticResult Result;
  };
  const TCase cases[] = {
      {"/page.htm", TStaticResult::Found},
      {"/sub/x.js", TStaticResult::Found},
      {"/sub/../page.htm", TStaticResult::Found},
      {"/./page.htm", TStaticResult::Found},
      {"/a%20b.txt", TStaticResult::Found},
      {"/a+b.txt", TStaticResult::Found},
      {"/%C3%A4.txt", TStaticResult::Found},
      {"/%E4.txt", TStaticResult::Found},  // Latin-1 read as the UTF-8 name
      {"/withindex", TStaticResult::Found},
      {"/withindex/", TStaticResult::Found},
      {"/link-in", TStaticResult::Found},
      {"/sub", TStaticResult::NotFound},
      {"/", TStaticResult::NotFound},
      {"/missing", TStaticResult::NotFound},
      {"/PAGE.HTM", TStaticResult::NotFound},
      {"/../x", TStaticResult::Forbidden},
      {"/sub/../../outside.txt", TStaticResult::Forbidden},
      {"/%2e%2e/outside.txt", TStaticResult::Forbidden},
      {"/../app/secret.txt", TStaticResult::Forbidden},  // a sibling differing in case only
      {"/link-out", TStaticResult::Forbidden},
      {"/dir-out/secret.txt", TStaticResult::Forbidden},
      {"/quorvel-server.ini", TStaticResult::NotFound},
      {"/quorvel-server", TStaticResult::NotFound},
      {"/ini-link", TStaticResult::NotFound},
      {"/sub/../quorvel-server.ini", TStaticResult::NotFound},
      {"/page.htm%00.png", TStaticResult::NotFound},
  };
  for (const TCase& c : cases) EXPECT_EQ(Result(c.Path), c.Result) << c.Path;
}

TEST(ContentType, ByExtension) {
  EXPECT_EQ(ContentTypeOf("a/client-canvas.htm"), "text/html");
  EXPECT_EQ(ContentTypeOf("a/x.JS"), "application/javascript");
  EXPECT_EQ(ContentTypeOf("a/x.png"), "image/png");
  EXPECT_EQ(ContentTypeOf("a/img"), "application/octet-stream");
}

}  // namespace
}  // namespace qv
