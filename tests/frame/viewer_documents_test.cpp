// Viewers' documents: a viewer with the same areas to be sent as the one answered before it,
// with nothing changed between, gets the same text under a number of its own, without any
// part cut again; anything that changes what a document shows makes a new one.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/frame/frame_fixture.h"

namespace qv {
namespace {

class ViewerDocuments : public TFrameFixture {
 protected:
  void SetUp() override {
    FDesktop.Add(918, TRect{0, 0, 300, 200});
    FDesktop.Add(655, TRect{40, 30, 240, 150});
    TClientOptions options = Manager().Options();
    options.UseJpeg = false;
    options.EmbeddedImage = true;
    Manager().SetOptions(options);
    Reconcile();
    MakeDebugDir();
  }

  // Parts looked up in the memo so far: every part a document cuts is.
  uint64_t Lookups() { return Manager().PartMemo().Hits() + Manager().PartMemo().Misses(); }

  static TViewerPending Area(TWindowId AHandle, const TRect& ARect) {
    TViewerPending pending(false);
    pending.Areas[AHandle] = TRegion(ARect);
    return pending;
  }
};

TEST_F(ViewerDocuments, TheSameAreasBetweenTwoPassesShareOneText) {
  TViewerPending first(true), second(true);
  const std::string one = Manager().getJsonFor(first, "");
  const uint64_t lookups = Lookups();
  const std::string two = Manager().getJsonFor(second, "");
  EXPECT_EQ(two, one);
  EXPECT_EQ(Lookups(), lookups) << "no part is cut for the second viewer";
  EXPECT_TRUE(first.Empty());
  EXPECT_TRUE(second.Empty());
  // Every answered document is dumped under its own number.
  EXPECT_EQ(ReadFile(DebugDir() / "001_json.js"), one);
  EXPECT_EQ(ReadFile(DebugDir() / "002_json.js"), one);

  TViewerPending third = Area(655, TRect{0, 0, 20, 10}), fourth = third;
  const std::string three = Manager().getJsonFor(third, "");
  EXPECT_GT(Lookups(), lookups) << "other areas are cut";
  const uint64_t after = Lookups();
  EXPECT_EQ(Manager().getJsonFor(fourth, ""), three);
  EXPECT_EQ(Lookups(), after);
  EXPECT_EQ(ReadFile(DebugDir() / "004_json.js"), three);
}

TEST_F(ViewerDocuments, WhatChangesADocumentMakesANewOne) {
  const struct {
    const char* What;
    std::function<void(TMirrorManager&)> Change;
  } cases[] = {
      {"a pass", [](TMirrorManager& AManager) { AManager.Capture(false); }},
      {"other part settings", [](TMirrorManager& AManager) { AManager.SetJpgGrayscale(true); }},
      {"the process filter", [](TMirrorManager& AManager) { AManager.AddProcessId(100); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TViewerPending first = Area(655, TRect{0, 0, 20, 10}), second = first;
    Manager().getJsonFor(first, "");
    c.Change(Manager());
    const uint64_t lookups = Lookups();
    Manager().getJsonFor(second, "");
    EXPECT_GT(Lookups(), lookups);
  }
}

TEST_F(ViewerDocuments, CachedImagesAreNeverShared) {
  // Their IDs carry the document's number.
  Manager().SetEmbeddedImage(false);
  TViewerPending first = Area(655, TRect{0, 0, 20, 10}), second = first;
  const std::string one = Manager().getJsonFor(first, "");
  const std::string two = Manager().getJsonFor(second, "");
  EXPECT_NE(one.find("/img?id=001-655-0-0-20-10"), std::string::npos) << one;
  EXPECT_NE(two.find("/img?id=002-655-0-0-20-10"), std::string::npos) << two;
}

}  // namespace
}  // namespace qv
