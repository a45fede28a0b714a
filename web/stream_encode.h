#pragma once
// The operations of one window in a stream update, chosen by what the pixels hold: a
// rectangle of one colour is a fill; few colours (text, lines, flat panels) lossless, raw
// RGB when small (a typed glyph), else a PNG; many colours without runs (photos, gradients) a JPEG, far smaller
// there and healed by a PNG once the area rests. A changed rectangle is looked at in tiles
// of kTileSide, so a uniform stretch inside it still becomes a fill; neighbouring tiles of
// one kind in a row go out as one operation.

#include <cstdint>
#include <vector>

#include "capture/part_settings.h"
#include "platform/bitmap.h"
#include "platform/rect.h"
#include "platform/region.h"

namespace qv {

class TEncodePool;
class TPartMemo;
class TUpdateWriter;

constexpr int32_t kTileSide = 64;

enum class TTileKind : uint8_t { Fill, Lossless, Photo };

struct TTileLook {
  TTileKind Kind = TTileKind::Lossless;
  uint8_t R = 0, G = 0, B = 0;  // Fill
};

// What ARect of AImage (pf32bit, ARect inside it) holds. Photo only when APhotos; a
// rectangle too small for a JPEG to pay is never one.
TTileLook LookAtTile(const TBitmap& AImage, const TRect& ARect, bool APhotos);

// How a window's areas are to be encoded.
struct TStreamEncoding {
  // JPEG for photo-like tiles, with these settings (the shared ones of the long-poll's
  // JPEG); otherwise every tile is a fill or a PNG.
  bool Photos = false;
  TPartSettings Jpeg;
};

class TWindowEncoder {
 public:
  // AImage: the window's reference picture, pf32bit (else EStreamUpdate); parts are
  // encoded on APool and looked up in and kept by AMemo.
  TWindowEncoder(const TBitmap& AImage, const TStreamEncoding& AEncoding, TEncodePool& APool,
                 TPartMemo& AMemo);
  // Adds AArea (window coordinates, clipped to the picture); ALossless: never JPEG.
  void Add(const TRegion& AArea, bool ALossless);
  // Encodes what was added and writes the window's record (nothing when there is nothing
  // to draw). Raises the encoders' errors once every part is done.
  void Write(TUpdateWriter& AWriter, uint32_t AHandle);
  // What went out as JPEG in Write.
  const TRegion& LossyArea() const { return FLossy; }

 private:
  struct TOp {
    TRect Rect;
    TTileLook Look;
  };
  void AddRect(const TRect& ARect, bool APhotos);
  void Push(const TRect& ATile, const TTileLook& ALook);

  const TBitmap& FImage;
  TStreamEncoding FEncoding;
  TEncodePool& FPool;
  TPartMemo& FMemo;
  std::vector<TOp> FOps;
  TRegion FLossy;
};

}  // namespace qv
