// The image cache: hand-over, duplicates, clearing, and the bound by age and by bytes.

#include <gtest/gtest.h>

#include <string>

#include "capture/cache_bound.h"
#include "tests/frame/frame_fixture.h"

namespace qv {
namespace {

TImagePart Part(const std::string& AType, std::string ABytes) {
  TImagePart part(TRect{0, 0, 1, 1}, AType);
  part.Stream() = std::move(ABytes);
  return part;
}

using ImageCache = TFrameFixture;

TEST_F(ImageCache, ExtractHandsTheItemOverOnce) {
  const TImagePart part = Part("jpeg", "\xff\xd8 bytes");
  Manager().AddImageToCache("001-5-0-0-1-1", part);
  EXPECT_EQ(part.Stream(), "\xff\xd8 bytes");

  std::unique_ptr<TCacheItem> item = Manager().ExtractImageFromCache("001-5-0-0-1-1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ID(), "001-5-0-0-1-1");
  EXPECT_EQ(item->ImageType(), "jpeg");
  EXPECT_EQ(*item->GetStream(), "\xff\xd8 bytes");
  EXPECT_EQ(Manager().ExtractImageFromCache("001-5-0-0-1-1"), nullptr);
}

TEST_F(ImageCache, UnknownIdsChangeNothing) {
  Manager().AddImageToCache("001-5-0-0-1-1", Part("png", "p"));
  for (const char* id : {"", "001-5-0-0-1-2", "1-5-0-0-1-1", "001-5-0-0-1-1 "}) {
    EXPECT_EQ(Manager().ExtractImageFromCache(id), nullptr) << id;
  }
  EXPECT_NE(Manager().ExtractImageFromCache("001-5-0-0-1-1"), nullptr);
}

TEST_F(ImageCache, DuplicateIdIsAnErrorAndKeepsTheFirst) {
  Manager().AddImageToCache("001-5-0-0-1-1", Part("png", "first"));
  try {
    Manager().AddImageToCache("001-5-0-0-1-1", Part("jpeg", "second"));
    FAIL() << "a duplicate was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), "EListError");
  }
  auto item = Manager().ExtractImageFromCache("001-5-0-0-1-1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ImageType(), "png");
  EXPECT_EQ(*item->GetStream(), "first");
}

TEST_F(ImageCache, ClearReleasesEveryItem) {
  Manager().AddImageToCache("a", Part("png", "1"));
  Manager().AddImageToCache("b", Part("png", "2"));
  Manager().ClearCache();
  EXPECT_EQ(Manager().ExtractImageFromCache("a"), nullptr);
  EXPECT_EQ(Manager().ExtractImageFromCache("b"), nullptr);
}

TEST_F(ImageCache, ItemsOlderThanAMinuteGoAtTheNextDocument) {
  FDesktop.Add(3, TRect{0, 0, 10, 10});
  Reconcile();
  AddPart(3, TRect{0, 0, 1, 1}, "png", "old");
  Manager().getJson("");  // 001-3-0-0-1-1 at t0
  FClock.AdvanceMs(30000);
  AddPart(3, TRect{0, 0, 1, 1}, "png", "young");
  Manager().getJson("");  // 002-3-0-0-1-1 at t0 + 30 s

  FClock.AdvanceMs(30000);  // exactly 60 s: not older than the bound yet
  Manager().getJson("");
  EXPECT_NE(Manager().ExtractImageFromCache("001-3-0-0-1-1"), nullptr);

  AddPart(3, TRect{0, 0, 1, 1}, "png", "old again");
  Manager().getJson("");  // 004-3-0-0-1-1 at t0 + 60 s
  FClock.AdvanceMs(1);
  Manager().getJson("");
  EXPECT_NE(Manager().ExtractImageFromCache("002-3-0-0-1-1"), nullptr);
  FClock.AdvanceMs(60000);
  Manager().getJson("");
  EXPECT_EQ(Manager().ExtractImageFromCache("004-3-0-0-1-1"), nullptr);
}

TEST_F(ImageCache, AgeCountsInBothDirectionsAndAcrossDays) {
  TImageCacheItems cache;
  TManualClock clock(45000.5);
  for (const char* id : {"a", "b", "c"}) {
    cache.emplace(id, std::make_unique<TCacheItem>(id, "x", "png", clock));
  }
  clock.Set(45000.5 + 1.0);  // a whole day later is old, not 0 ms old
  DropExpiredImages(cache, clock.Now());
  EXPECT_TRUE(cache.empty());

  cache.emplace("d", std::make_unique<TCacheItem>("d", "x", "png", clock));
  clock.AdvanceMs(-61000);  // the local time went back (a DST change)
  DropExpiredImages(cache, clock.Now());
  EXPECT_TRUE(cache.empty());
}

TEST_F(ImageCache, ByteCapDropsTheOldestFirst) {
  TImageCacheItems cache;
  TManualClock clock;
  auto add = [&](const char* AID, size_t ABytes) {
    cache.emplace(AID, std::make_unique<TCacheItem>(AID, std::string(ABytes, 'x'), "png", clock));
    KeepImagesWithinBytes(cache, 100);
    clock.AdvanceMs(10);
  };
  // Names sort against their age, so dictionary order cannot pass for age order.
  add("d", 40);
  add("c", 40);
  add("b", 20);  // 100 bytes: at the cap, nothing goes
  EXPECT_EQ(cache.size(), 3u);
  add("a", 30);  // 130: the oldest ("d") goes
  EXPECT_FALSE(cache.contains("d"));
  EXPECT_EQ(cache.size(), 3u);
  add("e", 95);  // 185: "c", "b" and "a" go, the new one stays
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains("e"));
}

TEST_F(ImageCache, ManagerKeepsAtMost256MiB) {
  const size_t mib = size_t{1} << 20;
  Manager().AddImageToCache("b-old", Part("bmp", std::string(200 * mib, 'o')));
  FClock.AdvanceMs(1);
  Manager().AddImageToCache("c-mid", Part("bmp", std::string(56 * mib, 'm')));
  FClock.AdvanceMs(1);
  Manager().AddImageToCache("a-new", Part("bmp", "n"));  // one byte past the cap
  Manager().getJson("");                                 // the cap is kept at each document
  EXPECT_EQ(Manager().ExtractImageFromCache("b-old"), nullptr);
  EXPECT_NE(Manager().ExtractImageFromCache("c-mid"), nullptr);
  EXPECT_NE(Manager().ExtractImageFromCache("a-new"), nullptr);
}

}  // namespace
}  // namespace qv
