#pragma once
// The operations of one window in a stream update, chosen by what the pixels hold: a
// rectangle of one colour is a fill; few colours (text, lines, flat panels) lossless,
// in the stream's compression context as a palette or raw RGB when small, else PNG; many colours
// without runs (photos, gradients) a JPEG, far smaller there and healed by a PNG once the area
// rests (a PNG at once where JPEG is not wanted). A changed rectangle is looked at in tiles of
// kTileSide, so a uniform stretch inside it still becomes a fill; neighbouring tiles of one kind in
// a row go out as one operation. With the stream's model of the page's picture cache, a cell of the
// window's grid of kTileSide whose pixels the page holds is a reuse, and every cell drawn
// losslessly is stored after the window's operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/part_settings.h"
#include "platform/bitmap.h"
#include "platform/rect.h"
#include "platform/region.h"
#include "web/stream_reuse_model.h"

namespace qv {

class TEncodePool;
class TPartJob;
class TPartMemo;
class TUpdateWriter;

constexpr int32_t kTileSide = 64;

enum class TTileKind : uint8_t { Fill, Lossless, Photo };

struct TTileLook {
  TTileKind Kind = TTileKind::Lossless;
  uint8_t R = 0, G = 0, B = 0;  // Fill
};

// What ARect of AImage (pf32bit, ARect inside it) holds. A rectangle too small for a JPEG
// to pay is never a photo.
TTileLook LookAtTile(const TBitmap& AImage, const TRect& ARect);

// How a window's areas are to be encoded.
struct TStreamEncoding {
  // JPEG for photo-like tiles, with these settings (the shared ones of the long-poll's
  // JPEG); otherwise PNG for them.
  bool Photos = false;
  TPartSettings Jpeg;
};

class TWindowEncoder {
 public:
  // AImage: the window's reference picture, pf32bit (else EStreamUpdate); parts are
  // encoded on APool and looked up in and kept by AMemo; AReuse, when given, is the
  // stream's model of the page's picture cache, consulted and kept up to date.
  TWindowEncoder(const TBitmap& AImage, const TStreamEncoding& AEncoding, TEncodePool& APool,
                 TPartMemo& AMemo, TStreamReuseModel* AReuse = nullptr);
  // Adds AArea (window coordinates, clipped to the picture); ALossless: never JPEG.
  void Add(const TRegion& AArea, bool ALossless);
  // Encodes what was added and writes the window's record (nothing when there is nothing
  // to draw). Raises the encoders' errors once every part is done.
  void Write(TUpdateWriter& AWriter, uint32_t AHandle);
  ~TWindowEncoder();
  // What went out as JPEG in Write.
  const TRegion& LossyArea() const { return FLossy; }

 private:
  struct TOp {
    TRect Rect;
    TTileLook Look;
    bool Jpeg = false;                   // a photo as JPEG, else as PNG
    std::unique_ptr<TPartJob> Taken;     // the long-poll's PNG of it, from the memo
    std::optional<TReuseKey> Reuse;      // pixels the page's cache holds
    std::optional<std::string> Palette;  // lossless in the records, as a palette
  };
  struct TCell {
    TRect Rect;
    TReuseKey Key;
  };
  void AddRect(const TRect& ARect, bool AJpeg);
  // AddRect without the cache.
  void AddPixels(const TRect& ARect, bool AJpeg);
  void Push(const TRect& ATile, const TTileLook& ALook, bool AJpeg);
  // A lossless op in the records: a palette, else raw RGB.
  void WritePixels(TUpdateWriter& AWriter, TOp& AOp) const;

  const TBitmap& FImage;
  TStreamEncoding FEncoding;
  TEncodePool& FPool;
  TPartMemo& FMemo;
  TStreamReuseModel* FReuse;
  std::vector<TOp> FOps;
  std::vector<TCell> FToStore;  // cells to store once drawn, unless they went out as JPEG
  TRegion FLossy;
};

}  // namespace qv
