#include "platform/region.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Region, SubtractGivesBandsTopFirstLeftToRight) {
  TRegion r(TRect{0, 0, 10, 10});
  r.Subtract(TRect{3, 3, 6, 6});
  EXPECT_EQ(r.Rects(), (TRectArray{{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}}));
  EXPECT_EQ(r.RectCount(), 4);
  EXPECT_EQ(r.Extents(), (TRect{0, 0, 10, 10}));
}

TEST(Region, IntersectAndEmptiness) {
  TRegion r(TRect{0, 0, 10, 10});
  r.Subtract(TRect{3, 3, 6, 6});
  TRegion i = r;
  i.Intersect(TRect{2, 2, 4, 4});
  EXPECT_EQ(i.Rects(), (TRectArray{{2, 2, 4, 3}, {2, 3, 3, 4}}));
  i.Intersect(TRect{3, 3, 4, 4});
  EXPECT_TRUE(i.IsEmpty());
  EXPECT_EQ(i.Extents(), TRect{});
  EXPECT_TRUE(TRegion(TRect{5, 5, 5, 9}).IsEmpty());
  TRegion whole(TRect{0, 0, 10, 10});
  whole.Intersect(TRect{});
  EXPECT_TRUE(whole.IsEmpty());
  r.Subtract(TRect{0, 0, 10, 10});
  EXPECT_EQ(r, TRegion());
}

TEST(Region, CopiesAndMovesAreIndependent) {
  TRegion a(TRect{0, 0, 4, 4});
  TRegion b = a;
  b.Subtract(TRect{0, 0, 2, 4});
  EXPECT_EQ(a.Rects(), (TRectArray{{0, 0, 4, 4}}));
  TRegion c = std::move(b);
  EXPECT_EQ(c.Rects(), (TRectArray{{2, 0, 4, 4}}));
  a = c;
  EXPECT_EQ(a, c);
}

}  // namespace
}  // namespace qv
