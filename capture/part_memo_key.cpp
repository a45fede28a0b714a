#include "capture/part_memo_key.h"

#include <xxhash.h>

namespace qv {

TPartMemoKey TPartMemoKey::Of(const TBitmap& ASource, const TRect& ARect,
                              const TPartSettings& ASettings) {
  TPartMemoKey key;
  key.Format = ASource.PixelFormat();
  key.Width = ARect.Width();
  key.Height = ARect.Height();
  if (ASettings.UseJpeg) {
    key.Settings = ASettings;
    key.Settings.PngLevel = TPartSettings().PngLevel;
  } else {
    key.Settings = TPartSettings{false, 0, jf24Bit, false, ASettings.PngLevel};
  }

  // Each row's hash seeds the next one's.
  const int32_t header[] = {static_cast<int32_t>(key.Format),
                            key.Width,
                            key.Height,
                            key.Settings.UseJpeg,
                            key.Settings.JpgQuality,
                            static_cast<int32_t>(key.Settings.JpgPixelFormat),
                            key.Settings.JpgGrayscale,
                            key.Settings.PngLevel};
  uint64_t hash = XXH3_64bits(header, sizeof header);
  const size_t rowBytes = RectRowBytes(ASource, ARect);
  for (int32_t y = 0; y < key.Height; ++y)
    hash = XXH3_64bits_withSeed(RectRow(ASource, ARect, y), rowBytes, hash);
  key.Hash = hash;
  return key;
}

}  // namespace qv
