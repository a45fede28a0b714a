// The Debug folder as the server uses it: emptied when it starts (here: before the manager
// is made), then a dump of every document and of the images waiting in the cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/frame/frame_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& ADir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(ADir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class DebugDump : public TFrameFixture {
 protected:
  void StageTwoParts() {
    FDesktop.Add(655, TRect{100, 50, 740, 530});
    Reconcile();
    AddPart(655, TRect{0, 0, 640, 24}, "png", "first png");
    AddPart(655, TRect{10, 40, 110, 90}, "jpeg", "second jpeg");
  }
};

TEST_F(DebugDump, EmptiedAtTheStartThenTheFirstDocumentIsDumped) {
  MakeDebugDir();
  fs::create_directories(DebugDir() / "keep" / "inner");
  std::ofstream(DebugDir() / "005_json.js") << "stale";
  std::ofstream(DebugDir() / "005-1-0-0-1-1.png") << "stale";
  std::ofstream(DebugDir() / "keep" / "inner" / "note.txt") << "kept";

  StageTwoParts();  // makes the manager
  EXPECT_EQ(Names(DebugDir()), std::vector<std::string>{"keep"});
  EXPECT_EQ(ReadFile(DebugDir() / "keep" / "inner" / "note.txt"), "kept");

  const std::string doc = Manager().getJson("");
  EXPECT_EQ(Names(DebugDir()),
            (std::vector<std::string>{"001-655-0-0-640-24.png", "001-655-10-40-110-90.jpeg",
                                      "001_json.js", "keep"}));
  EXPECT_EQ(ReadFile(DebugDir() / "001_json.js"), doc);
  EXPECT_EQ(ReadFile(DebugDir() / "001-655-0-0-640-24.png"), "first png");
  EXPECT_EQ(ReadFile(DebugDir() / "001-655-10-40-110-90.jpeg"), "second jpeg");
}

TEST_F(DebugDump, UnfetchedImagesAreWrittenAgainFetchedOnesNot) {
  StageTwoParts();
  MakeDebugDir();  // looked up per document: made after the manager
  Manager().getJson("");
  ASSERT_NE(Manager().ExtractImageFromCache("001-655-0-0-640-24"), nullptr);
  fs::remove(DebugDir() / "001-655-0-0-640-24.png");
  fs::remove(DebugDir() / "001-655-10-40-110-90.jpeg");

  Manager().getJson("");
  EXPECT_EQ(Names(DebugDir()),
            (std::vector<std::string>{"001-655-10-40-110-90.jpeg", "001_json.js", "002_json.js"}));
}

TEST_F(DebugDump, EmbeddedDocumentsWriteNoImages) {
  StageTwoParts();
  Manager().getJson("");  // cached: two items wait, but no folder yet
  MakeDebugDir();
  Manager().SetEmbeddedImage(true);
  AddPart(655, TRect{0, 0, 1, 1}, "png", "embedded");
  const std::string doc = Manager().getJson("");
  EXPECT_EQ(Names(DebugDir()), std::vector<std::string>{"002_json.js"});
  EXPECT_EQ(ReadFile(DebugDir() / "002_json.js"), doc);
}

TEST_F(DebugDump, NoFolderWritesNothing) {
  StageTwoParts();
  EXPECT_NO_THROW(Manager().getJson(""));
  EXPECT_TRUE(fs::is_empty(FProgram.Path()));
}

TEST_F(DebugDump, AFailedWriteReachesTheCallerAfterTheDocumentIsBuilt) {
  StageTwoParts();
  MakeDebugDir();
  fs::create_directory(DebugDir() / "001_json.js");  // a folder where the dump must go
  EXPECT_THROW(Manager().getJson(""), EPlatformError);
  EXPECT_TRUE(Mirror(655).DiffStreamList().empty());
  EXPECT_NE(Manager().ExtractImageFromCache("001-655-0-0-640-24"), nullptr);
  // Nothing stays broken: the next document is dumped normally.
  fs::remove(DebugDir() / "001_json.js");
  EXPECT_NO_THROW(Manager().getJson(""));
  EXPECT_TRUE(fs::exists(DebugDir() / "002_json.js"));
}

}  // namespace
}  // namespace qv
