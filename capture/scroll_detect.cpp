#include "capture/scroll_detect.h"

// Inlined: called through the shared library, XXH3 hashed rows of a few kilobytes at half
// the speed.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qv {

namespace {

struct TRowHashes {
  int32_t Top = 0;
  std::vector<uint64_t> Hashes;

  uint64_t At(int32_t AY) const { return Hashes[static_cast<size_t>(AY - Top)]; }
};

TRowHashes HashRows(const TBitmap& ABitmap, int32_t ATop, int32_t ABottom, size_t AOffset,
                    size_t ABytes) {
  TRowHashes rows{ATop, {}};
  rows.Hashes.reserve(static_cast<size_t>(ABottom - ATop));
  for (int32_t y = ATop; y < ABottom; ++y)
    rows.Hashes.push_back(XXH3_64bits(ABitmap.ScanLine(y) + AOffset, ABytes));
  return rows;
}

// The shift most changed rows vote for: a changed new row votes for the distance to the one
// old row with its hash. Rows whose hash several old rows share (blank lines, repeated
// text) do not vote: they fit many shifts.
std::optional<int32_t> VoteShift(const TRowHashes& AOld, const TRowHashes& ANew, int32_t ABandTop,
                                 int32_t ABandBottom) {
  std::vector<std::pair<uint64_t, int32_t>> sorted;
  sorted.reserve(AOld.Hashes.size());
  for (size_t i = 0; i < AOld.Hashes.size(); ++i)
    sorted.emplace_back(AOld.Hashes[i], AOld.Top + static_cast<int32_t>(i));
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> shifts;
  for (int32_t y = ABandTop; y < ABandBottom; ++y) {
    const uint64_t h = ANew.At(y);
    if (h == AOld.At(y)) continue;
    auto first = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(h, INT32_MIN));
    if (first == sorted.end() || first->first != h) continue;
    auto next = std::next(first);
    if (next != sorted.end() && next->first == h) continue;
    shifts.push_back(y - first->second);
  }
  if (shifts.empty()) return std::nullopt;
  std::sort(shifts.begin(), shifts.end());
  // The most frequent shift; among equals the smallest (sorted order, strictly more wins).
  int32_t best = shifts.front();
  size_t bestCount = 0;
  for (size_t i = 0; i < shifts.size();) {
    size_t j = i;
    while (j < shifts.size() && shifts[j] == shifts[i]) ++j;
    if (j - i > bestCount || (j - i == bestCount && std::abs(shifts[i]) < std::abs(best))) {
      best = shifts[i];
      bestCount = j - i;
    }
    i = j;
  }
  if (bestCount < 2) return std::nullopt;
  return best;
}

}  // namespace

std::optional<TScrollMove> FindScroll(const TBitmap& AOld, const TBitmap& ANew,
                                      const TRect& AWithin, const TRect& ABand) {
  if (AOld.Width() != ANew.Width() || AOld.Height() != ANew.Height() ||
      AOld.PixelFormat() != ANew.PixelFormat())
    return std::nullopt;
  const TRect within = IntersectRect(AWithin, TRect{0, 0, AOld.Width(), AOld.Height()});
  const TRect band = IntersectRect(ABand, within);
  if (band.IsEmpty() || band.Height() < kMinMoveRows) return std::nullopt;
  const size_t bpp = BytesPerPixel(AOld.PixelFormat());
  const size_t offset = static_cast<size_t>(band.Left) * bpp;
  const size_t bytes = static_cast<size_t>(band.Width()) * bpp;
  // A source row may lie outside the band (rows of a scroll are often split into several
  // bands by blank rows that did not change), but no farther from it than its height: a
  // scroll moves rows within the area it changes.
  const int32_t top = std::max(within.Top, band.Top - band.Height());
  const int32_t bottom = std::min(within.Bottom, band.Bottom + band.Height());
  const TRowHashes oldRows = HashRows(AOld, top, bottom, offset, bytes);
  TRowHashes newRows{top, oldRows.Hashes};
  for (int32_t y = band.Top; y < band.Bottom; ++y)
    newRows.Hashes[static_cast<size_t>(y - top)] = XXH3_64bits(ANew.ScanLine(y) + offset, bytes);
  const std::optional<int32_t> dy = VoteShift(oldRows, newRows, band.Top, band.Bottom);
  if (!dy) return std::nullopt;

  // The longest run of band rows that the shift reproduces exactly (hash, then the pixels).
  const int32_t from = std::max(band.Top, top + *dy);
  const int32_t to = std::min(band.Bottom, bottom + *dy);
  int32_t bestTop = 0, bestRows = 0, bestChanged = 0;
  int32_t runTop = from, runChanged = 0;
  for (int32_t y = from; y <= to; ++y) {
    const bool same =
        y < to && newRows.At(y) == oldRows.At(y - *dy) &&
        std::memcmp(ANew.ScanLine(y) + offset, AOld.ScanLine(y - *dy) + offset, bytes) == 0;
    if (same) {
      if (newRows.At(y) != oldRows.At(y)) ++runChanged;
      continue;
    }
    if (y - runTop > bestRows) {
      bestTop = runTop;
      bestRows = y - runTop;
      bestChanged = runChanged;
    }
    runTop = y + 1;
    runChanged = 0;
  }
  if (bestRows < kMinMoveRows || bestChanged < 2) return std::nullopt;
  return TScrollMove{TRect{band.Left, bestTop - *dy, band.Right, bestTop - *dy + bestRows}, *dy};
}

}  // namespace qv
