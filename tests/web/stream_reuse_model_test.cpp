// The server's model of a stream's picture cache: content keys, the bound, the order in
// which entries leave, and that it stays exact: against a page that only does what the
// stores say, and against a reference LRU written here.
#include "web/stream_reuse_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <vector>

namespace qv {
namespace {

void Paint(TBitmap& ABitmap, const TRect& ARect, uint32_t ASeed) {
  for (int y = ARect.Top; y < ARect.Bottom; ++y)
    for (int x = ARect.Left; x < ARect.Right; ++x) {
      uint8_t* px = ABitmap.ScanLine(y) + x * 4;
      const uint32_t v = (uint32_t(x - ARect.Left) * 7 + uint32_t(y - ARect.Top) * 13) ^ ASeed;
      px[0] = v & 0xff;
      px[1] = (v >> 8) & 0xff;
      px[2] = (v >> 16) & 0xff;
    }
}

TEST(StreamReuseModel, KeysTellContentsApartByPixelsAndSize) {
  // Two pictures: the same 32x32 content at (0, 0) of one and at (100, 50) of the other.
  TBitmap a(200, 100), b(200, 100);
  Paint(a, {0, 0, 200, 100}, 1);
  Paint(b, {0, 0, 200, 100}, 2);
  Paint(a, {0, 0, 32, 32}, 9);
  Paint(b, {100, 50, 132, 82}, 9);
  TBitmap changed = a;
  changed.ScanLine(31)[31 * 4 + 1] ^= 1;  // one bit of one pixel
  TBitmap wide(64, 16), tall(16, 64);     // the same bytes in another shape
  Paint(wide, {0, 0, 64, 16}, 5);
  for (int y = 0; y < 64; ++y)
    std::memcpy(tall.ScanLine(y), wide.ScanLine(y / 4) + (y % 4) * 16 * 4, 16 * 4);

  TStreamReuseModel model(42), other(43);
  const struct {
    const char* What;
    TReuseKey First, Second;
    bool Equal;
  } kCases[] = {
      {"same pixels elsewhere", model.KeyOf(a, {0, 0, 32, 32}), model.KeyOf(b, {100, 50, 132, 82}),
       true},
      {"one bit differs", model.KeyOf(a, {0, 0, 32, 32}), model.KeyOf(changed, {0, 0, 32, 32}),
       false},
      {"other content", model.KeyOf(a, {0, 0, 32, 32}), model.KeyOf(a, {32, 0, 64, 32}), false},
      {"same bytes, other shape", model.KeyOf(wide, {0, 0, 64, 16}),
       model.KeyOf(tall, {0, 0, 16, 64}), false},
      {"part of the same content", model.KeyOf(a, {0, 0, 32, 32}), model.KeyOf(a, {0, 0, 32, 31}),
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.First == c.Second, c.Equal);
  }
  // Another stream's seed gives other hashes of the same pixels.
  const TReuseKey mine = model.KeyOf(a, {0, 0, 32, 32}), theirs = other.KeyOf(a, {0, 0, 32, 32});
  EXPECT_NE(mine.Low, theirs.Low);
  EXPECT_NE(mine.High, theirs.High);
}

TEST(StreamReuseModel, KeepsAreasOfOneTileAndAtLeastTheMinimum) {
  const struct {
    TRect Area;
    bool Kept;
  } kCases[] = {
      {{0, 0, 64, 64}, true}, {{0, 0, 8, 8}, true},    {{0, 0, 1, 64}, true},
      {{0, 0, 64, 1}, true},  {{0, 0, 7, 9}, false},   {{0, 0, 65, 1}, false},
      {{0, 0, 1, 65}, false}, {{0, 0, 65, 65}, false}, {{5, 5, 5, 70}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.Area.Width() << "x" << c.Area.Height());
    EXPECT_EQ(TStreamReuseModel::Keeps(c.Area), c.Kept);
  }
}

TReuseKey Key(uint64_t AValue) {
  return TReuseKey{AValue, ~AValue, 64, 64};
}

TEST(StreamReuseModel, IsBoundedAndLetsTheLeastRecentlyUsedGo) {
  TStreamReuseModel model(1);
  constexpr size_t n = TStreamReuseModel::kEntries;
  for (uint64_t i = 0; i < n; ++i) EXPECT_EQ(model.Store(Key(i)), i);
  EXPECT_EQ(model.Size(), n);
  EXPECT_FALSE(model.Find(Key(n)));
  // Entry 0 is used again: entry 1 is now the least recently used and goes first.
  EXPECT_EQ(model.Find(Key(0)), 0);
  EXPECT_EQ(model.Store(Key(n)), 1);
  EXPECT_EQ(model.Size(), n);
  EXPECT_FALSE(model.Find(Key(1)));
  EXPECT_EQ(model.Find(Key(0)), 0);
  EXPECT_EQ(model.Find(Key(n)), 1);
  // Then 2, 3, ...; a store of a key held already keeps its id and takes no other.
  EXPECT_EQ(model.Store(Key(n + 1)), 2);
  EXPECT_EQ(model.Store(Key(n)), 1);
  EXPECT_EQ(model.Store(Key(n + 2)), 3);
  EXPECT_FALSE(model.Find(Key(3)));
  // A key differing only in its size is another content.
  TReuseKey narrow = Key(0);
  narrow.Width = 32;
  EXPECT_FALSE(model.Find(narrow));
}

// The page: every store puts its content under the id the server named, nothing else.
// A reference LRU: entries with the time of their last use, the oldest goes.
TEST(StreamReuseModel, StaysExactOverALongMixedSequence) {
  TStreamReuseModel model(7), twin(7);
  std::map<TStreamReuseModel::TId, TReuseKey> page;
  std::list<uint64_t> reference;  // least recently used first
  std::mt19937_64 random(2024);
  int hits = 0;
  for (int step = 0; step < 100000; ++step) {
    // Some contents come back often, most rarely: hits and evictions both happen.
    const uint64_t value = random() % 4 == 0 ? random() % 300 : random() % 5000;
    const TReuseKey key = Key(value);
    const auto found = model.Find(key);
    ASSERT_EQ(found, twin.Find(key)) << "step " << step;
    auto it = std::find(reference.begin(), reference.end(), value);
    ASSERT_EQ(found.has_value(), it != reference.end()) << "step " << step;
    if (found) {
      ++hits;
      ASSERT_EQ(page.at(*found), key) << "the page holds something else, step " << step;
      reference.erase(it);
      reference.push_back(value);
      continue;
    }
    const TStreamReuseModel::TId id = model.Store(key);
    ASSERT_EQ(id, twin.Store(key));
    ASSERT_LT(id, TStreamReuseModel::kEntries);
    if (reference.size() == TStreamReuseModel::kEntries) {
      ASSERT_EQ(page.at(id), Key(reference.front()))
          << "not the least recently used, step " << step;
      reference.pop_front();
    }
    reference.push_back(value);
    page[id] = key;
    ASSERT_LE(model.Size(), TStreamReuseModel::kEntries);
  }
  EXPECT_GT(hits, 5000);
}

}  // namespace
}  // namespace qv
