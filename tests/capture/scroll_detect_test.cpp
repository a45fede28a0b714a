#include "capture/scroll_detect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rect_print.h"

namespace qv {

inline void PrintTo(const TScrollMove& AMove, std::ostream* os) {
  PrintTo(AMove.Source, os);
  *os << " by " << AMove.Dy;
}

namespace {

constexpr int32_t kW = 48;

// A picture whose row y shows "line" ALines[y]: 0 is a white row, any other id a row of its
// own pattern, so that two rows are equal exactly when their ids are.
TBitmap Lines(const std::vector<int>& ALines, int32_t AWidth = kW) {
  TBitmap b(AWidth, static_cast<int32_t>(ALines.size()));
  for (int32_t y = 0; y < b.Height(); ++y) {
    const int id = ALines[static_cast<size_t>(y)];
    if (id == 0) continue;
    uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < AWidth; ++x) {
      row[x * 4] = static_cast<uint8_t>(id);
      row[x * 4 + 1] = static_cast<uint8_t>(id >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(x * 5);
    }
  }
  return b;
}

std::vector<int> Range(int AFrom, int ATo) {
  std::vector<int> v;
  for (int i = AFrom; i < ATo; ++i) v.push_back(i);
  return v;
}

std::vector<int> Join(std::vector<int> A, const std::vector<int>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Text lines of three rows with a blank row after each: line k has rows 10k+1..10k+3.
std::vector<int> TextLines(int AFrom, int ATo) {
  std::vector<int> v;
  for (int k = AFrom; k < ATo; ++k) v.insert(v.end(), {10 * k + 1, 10 * k + 2, 10 * k + 3, 0});
  return v;
}

// ANew with the columns outside [ALeft, ARight) taken from AOld.
TBitmap OnlyColumns(const TBitmap& AOld, TBitmap ANew, int32_t ALeft, int32_t ARight) {
  for (int32_t y = 0; y < ANew.Height(); ++y) {
    std::memcpy(ANew.ScanLine(y), AOld.ScanLine(y), static_cast<size_t>(ALeft) * 4);
    std::memcpy(ANew.ScanLine(y) + ARight * 4, AOld.ScanLine(y) + ARight * 4,
                static_cast<size_t>(kW - ARight) * 4);
  }
  return ANew;
}

// Every pixel of the move's destination in ANew is the pixel of its source in AOld.
bool Reproduces(const TBitmap& AOld, const TBitmap& ANew, const TScrollMove& AMove) {
  const TRect s = AMove.Source;
  for (int32_t y = s.Top; y < s.Bottom; ++y)
    if (std::memcmp(AOld.ScanLine(y) + s.Left * 4, ANew.ScanLine(y + AMove.Dy) + s.Left * 4,
                    static_cast<size_t>(s.Width()) * 4) != 0)
      return false;
  return true;
}

struct TCase {
  std::string Name;
  TBitmap Old, New;
  TRect Within, Band;
  std::optional<TScrollMove> Expected;
};

TEST(FindScroll, Cases) {
  const TRect all{0, 0, kW, 40};
  const TBitmap plain = Lines(Range(1, 41));
  const TBitmap text = Lines(TextLines(0, 10));
  const std::vector<TCase> cases = {
      {"up by three, new rows at the bottom", plain, Lines(Join(Range(4, 41), {90, 91, 92})), all,
       all, TScrollMove{{0, 3, kW, 40}, -3}},
      {"down by five, new rows at the top", plain, Lines(Join({95, 96, 97, 98, 99}, Range(1, 36))),
       all, all, TScrollMove{{0, 0, kW, 35}, 5}},
      {"only the band's columns and rows",
       plain,
       OnlyColumns(plain, Lines(Join(Join(Join(Range(1, 11), Range(12, 31)), {99}), Range(31, 41))),
                   10, 30),
       {0, 10, kW, 30},
       {10, 10, 30, 30},
       TScrollMove{{10, 11, 30, 30}, -1}},
      {"the cursor line breaks the run: the longer part", plain,
       Lines(Join(Join(Join(Range(3, 13), {77}), Range(14, 41)), {80, 81})), all, all,
       TScrollMove{{0, 13, kW, 40}, -2}},
      {"no shift: every row new", plain, Lines(Range(100, 140)), all, all, std::nullopt},
      {"nothing changed", plain, plain, all, all, std::nullopt},
      {"text with blank rows, up one line", text, Lines(Join(TextLines(1, 10), {0, 0, 0, 0})), all,
       all, TScrollMove{{0, 4, kW, 40}, -4}},
      {"rows repeated throughout fit every shift: no move",
       Lines(Join(Join({1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 1, 2, 1, 2}), {1, 2})),
       Lines(Join(Join({2, 1, 2, 1, 2, 1, 2, 1}, {2, 1, 2, 1, 2, 1}), {2, 1})),
       {0, 0, kW, 16},
       {0, 0, kW, 16},
       std::nullopt},
      {"the source partly above the band",
       plain,
       Lines(Join(Join(Range(1, 31), Range(27, 32)), Range(36, 41))),
       all,
       {0, 30, kW, 35},
       TScrollMove{{0, 26, kW, 31}, 4}},
      {"the source partly outside what may be read",
       plain,
       Lines(Join(Join(Range(1, 31), Range(27, 32)), Range(36, 41))),
       {0, 28, kW, 40},
       {0, 30, kW, 35},
       std::nullopt},
      // Rows that come from farther than the band's height are not looked for.
      {"a shift larger than the band",
       plain,
       Lines(Join(Join(Range(1, 31), Range(6, 11)), Range(36, 41))),
       all,
       {0, 30, kW, 35},
       std::nullopt},
      {"a sliver of three rows",
       plain,
       Lines(Join(Join(Range(1, 21), {22, 23, 24}), Range(24, 41))),
       all,
       {0, 20, kW, 23},
       std::nullopt},
      {"bitmaps of different sizes", plain, Lines(Range(4, 41)), all, all, std::nullopt},
  };
  for (const TCase& c : cases) {
    const std::optional<TScrollMove> found = FindScroll(c.Old, c.New, c.Within, c.Band);
    EXPECT_EQ(found, c.Expected) << c.Name;
    if (found) {
      EXPECT_TRUE(Reproduces(c.Old, c.New, *found)) << c.Name;
    }
  }
}

}  // namespace
}  // namespace qv
