// FindScroll on random pictures of repeated and shifted rows: a move it reports is exact
// (every pixel of its destination in the new bitmap is its source's pixel in the old one),
// lies inside the examined rectangle and the band's columns and rows, comes from no farther
// than the band's height, and moves at least kMinMoveRows rows.
//
// Input: sizes, the examined rectangle and the band, the old rows (line ids from a small
// set, so that rows repeat), a shift of some of them, then pixel changes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "capture/scroll_detect.h"
#include "fuzz_check.h"

namespace {

qv::TRect SomeRect(FuzzedDataProvider& AIn, int AW, int AH) {
  qv::TRect r;
  r.Left = AIn.ConsumeIntegralInRange(0, AW);
  r.Right = AIn.ConsumeIntegralInRange(r.Left, AW);
  r.Top = AIn.ConsumeIntegralInRange(0, AH);
  r.Bottom = AIn.ConsumeIntegralInRange(r.Top, AH);
  return r;
}

bool Inside(const qv::TRect& AInner, const qv::TRect& AOuter) {
  return AInner.Left >= AOuter.Left && AInner.Right <= AOuter.Right && AInner.Top >= AOuter.Top &&
         AInner.Bottom <= AOuter.Bottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  FuzzedDataProvider in(AData, ASize);
  const int w = in.ConsumeIntegralInRange(1, 40), h = in.ConsumeIntegralInRange(1, 64);
  const qv::TRect within = SomeRect(in, w, h);
  const qv::TRect band = SomeRect(in, w, h);
  qv::TBitmap old(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t id = in.ConsumeIntegralInRange<uint8_t>(0, 7);
    for (int x = 0; x < w; ++x) {
      uint8_t* px = old.ScanLine(y) + x * 4;
      px[0] = id;
      px[1] = static_cast<uint8_t>(id * 37 + x);
      px[2] = static_cast<uint8_t>(x);
    }
  }
  qv::TBitmap now = old;
  now.CopyRect(old, SomeRect(in, w, h), in.ConsumeIntegralInRange(-w, w),
               in.ConsumeIntegralInRange(-h, h));
  while (in.remaining_bytes() >= 3) {
    const int at = in.ConsumeIntegralInRange(0, w * h - 1);
    now.ScanLine(at / w)[(at % w) * 4 + in.ConsumeIntegralInRange(0, 3)] =
        in.ConsumeIntegral<uint8_t>();
  }

  const std::optional<qv::TScrollMove> move = qv::FindScroll(old, now, within, band);
  if (!move) return 0;
  const qv::TRect s = move->Source, d = move->Destination();
  const qv::TRect clippedBand = qv::IntersectRect(band, within);
  QV_FUZZ_CHECK(move->Dy != 0 && s.Height() >= qv::kMinMoveRows, "a move of %d rows by %d",
                s.Height(), move->Dy);
  QV_FUZZ_CHECK(Inside(s, within) && Inside(d, clippedBand), "source (%d,%d,%d,%d) by %d", s.Left,
                s.Top, s.Right, s.Bottom, move->Dy);
  QV_FUZZ_CHECK(s.Left == clippedBand.Left && s.Right == clippedBand.Right,
                "columns %d..%d of a band of %d..%d", s.Left, s.Right, clippedBand.Left,
                clippedBand.Right);
  QV_FUZZ_CHECK(s.Top >= clippedBand.Top - clippedBand.Height() &&
                    s.Bottom <= clippedBand.Bottom + clippedBand.Height(),
                "a source farther than the band's height");
  for (int y = s.Top; y < s.Bottom; ++y)
    QV_FUZZ_CHECK(std::memcmp(old.ScanLine(y) + s.Left * 4, now.ScanLine(y + move->Dy) + s.Left * 4,
                              static_cast<size_t>(s.Width()) * 4) == 0,
                  "row %d moved by %d is not the new row", y, move->Dy);
  return 0;
}
