#include "capture/cache_item.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(TCacheItem, KeepsItsOwnCopyAndStampsTheTime) {
  TManualClock clock(45123.25);
  std::string source = "\x89PNG\r\n\x1a\n-bytes";
  TCacheItem item("007-655-10-40-110-90", source, "png", clock);
  source.assign("changed");
  EXPECT_EQ(item.ID(), "007-655-10-40-110-90");
  EXPECT_EQ(item.ImageType(), "png");
  EXPECT_EQ(item.Added(), 45123.25);
  EXPECT_EQ(item.Bytes(), "\x89PNG\r\n\x1a\n-bytes");
  EXPECT_EQ(item.Size(), 14u);
  EXPECT_EQ(item.DebugFileName("/opt/qv/Debug/"), "/opt/qv/Debug/007-655-10-40-110-90.png");
}

TEST(TCacheItem, GetStreamHandsTheStreamOverOnce) {
  TManualClock clock;
  TCacheItem item("001-1-0-0-1-1", "abc", "jpeg", clock);
  std::unique_ptr<std::string> stream = item.GetStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(*stream, "abc");
  EXPECT_EQ(item.GetStream(), nullptr);
  EXPECT_EQ(item.Size(), 0u);
  EXPECT_EQ(item.Bytes(), "");
  EXPECT_EQ(item.ImageType(), "jpeg");
}

}  // namespace
}  // namespace qv
