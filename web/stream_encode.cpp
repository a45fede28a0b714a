#include "web/stream_encode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/encode_pool.h"
#include "capture/part_job.h"
#include "web/stream_pixels.h"
#include "web/stream_protocol.h"

namespace qv {

namespace {

// Small lossless rectangles (a typed glyph) go in the records, deflated in the stream's
// context, which finds again the glyphs and colours it has sent: as a palette when they
// hold at most 16 colours (text, lines, flat panels; a bit a pixel for two), as raw RGB when
// small. Larger ones, and palettes that would crowd the context's 32 KiB window, go as PNG,
// whose filters turn photos into fewer bytes and which the memo holds when it was made for a
// long-poll viewer already (bench/stream-enc).
constexpr int64_t kMaxRgbPixels = 1024;
constexpr size_t kMaxPaletteBytes = 16384;
// The stream's PNG level: half the time of the long-poll's 9, a few per cent more bytes.
constexpr int32_t kPngLevel = 6;
// Cells of the page's picture cache: a glyph and the cursor beside it are fewer pixels.
constexpr int64_t kMinKeptPixels = 256;
// A JPEG's own headers take some 600 bytes: up to this many pixels it never pays.
constexpr int64_t kMinPhotoPixels = 1024;
// A tile with at least this many colours ...
constexpr int kPhotoColours = 96;
// ... and fewer than this share of pixels equal to their left neighbour (in 1/256) is
// photo-like. Text, even anti-aliased and coloured, is mostly runs of its background.
constexpr int kPhotoRunShare = 96;

inline uint32_t Colour(const uint8_t* APixel) {
  return uint32_t(APixel[0]) | uint32_t(APixel[1]) << 8 | uint32_t(APixel[2]) << 16;
}

int64_t Area(const TRect& ARect) {
  return int64_t{ARect.Width()} * ARect.Height();
}

bool Small(const TRect& ARect) {
  return Area(ARect) <= kMaxRgbPixels;
}

// A palette that fits the context's window: its bytes with two colours at most.
bool PaletteFits(const TRect& ARect) {
  return PaletteSize(ARect, 2) <= kMaxPaletteBytes;
}

bool Uniform(const TBitmap& AImage, const TRect& ARect) {
  const uint8_t* first = AImage.ScanLine(ARect.Top) + size_t(ARect.Left) * 4;
  const uint32_t colour = Colour(first);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ARect.Left) * 4;
    for (int32_t x = 0; x < ARect.Width(); ++x)
      if (Colour(row + size_t(x) * 4) != colour) return false;
  }
  return true;
}

// Counts distinct colours up to kPhotoColours with a small open-addressed set.
class TColourCount {
 public:
  TColourCount() { FSlots.fill(kEmpty); }
  // False once the count has reached kPhotoColours.
  bool Add(uint32_t AColour) {
    size_t i = (AColour * 2654435761u) >> (32 - kBits);
    while (FSlots[i] != kEmpty) {
      if (FSlots[i] == AColour) return true;
      i = (i + 1) & (FSlots.size() - 1);
    }
    FSlots[i] = AColour;
    return ++FCount < kPhotoColours;
  }

 private:
  static constexpr int kBits = 8;                  // 256 slots: never more than kPhotoColours used
  static constexpr uint32_t kEmpty = 0xffffffffu;  // no 24-bit colour
  std::array<uint32_t, size_t{1} << kBits> FSlots;
  int FCount = 0;
};

bool PhotoLike(const TBitmap& AImage, const TRect& ARect) {
  if (Area(ARect) <= kMinPhotoPixels) return false;
  TColourCount colours;
  bool many = false;
  int64_t runs = 0;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ARect.Left) * 4;
    uint32_t left = Colour(row);
    many = many || !colours.Add(left);
    for (int32_t x = 1; x < ARect.Width(); ++x) {
      const uint32_t c = Colour(row + size_t(x) * 4);
      if (c == left) {
        ++runs;
      } else {
        many = many || !colours.Add(c);
        left = c;
      }
    }
  }
  return many && runs * 256 < Area(ARect) * kPhotoRunShare;
}

// The pixels of ARect not of AColour lie in ABox, a rectangle of at most a quarter of ARect.
bool OthersInASmallBox(const TBitmap& AImage, const TRect& ARect, uint32_t AColour, TRect& ABox) {
  ABox = TRect{ARect.Right, ARect.Bottom, ARect.Left, ARect.Top};
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y);
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      if (Colour(row + size_t(x) * 4) != AColour) {
        ABox.Left = std::min(ABox.Left, x);
        ABox.Right = std::max(ABox.Right, x + 1);
        ABox.Top = std::min(ABox.Top, y);
        ABox.Bottom = std::max(ABox.Bottom, y + 1);
      }
  }
  return !ABox.IsEmpty() && Area(ABox) * 4 <= Area(ARect);
}

// A fill of the colour of APixel (B, G, R, 0).
TTileLook FillOf(const uint8_t* APixel) {
  TTileLook look;
  look.Kind = TTileKind::Fill;
  look.R = APixel[2];
  look.G = APixel[1];
  look.B = APixel[0];
  return look;
}

TTileLook FillOf(const TBitmap& AImage, int32_t AX, int32_t AY) {
  return FillOf(AImage.ScanLine(AY) + size_t(AX) * 4);
}

// A rectangle of one colour, or one inside at most kMaxPeels rows and columns of one colour
// each (the edges of a recolour: the changed area reaches a pixel past the filled
// rectangle). Its fills, outermost first, when it is that; otherwise nothing.
constexpr int kMaxPeels = 4;
std::vector<std::pair<TRect, TTileLook>> PeeledFills(const TBitmap& AImage, TRect ARect) {
  std::vector<std::pair<TRect, TTileLook>> fills;
  for (int peels = 0; !Uniform(AImage, ARect); ++peels) {
    if (peels == kMaxPeels || ARect.Width() < 2 || ARect.Height() < 2) return {};
    const TRect edges[] = {{ARect.Left, ARect.Top, ARect.Right, ARect.Top + 1},
                           {ARect.Left, ARect.Bottom - 1, ARect.Right, ARect.Bottom},
                           {ARect.Left, ARect.Top, ARect.Left + 1, ARect.Bottom},
                           {ARect.Right - 1, ARect.Top, ARect.Right, ARect.Bottom}};
    // A line of another colour than the middle's first: the edges, not the inside.
    const uint32_t middle = Colour(AImage.ScanLine((ARect.Top + ARect.Bottom) / 2) +
                                   size_t(ARect.Left + ARect.Right) / 2 * 4);
    int side = 4;
    for (int pass = 0; pass < 2 && side == 4; ++pass)
      for (int i = 0; i < 4 && side == 4; ++i)
        if (Uniform(AImage, edges[i]) && (pass == 1 || Colour(AImage.ScanLine(edges[i].Top) +
                                                              size_t(edges[i].Left) * 4) != middle))
          side = i;
    if (side == 4) return {};
    fills.emplace_back(edges[side], FillOf(AImage, edges[side].Left, edges[side].Top));
    if (side == 0) ++ARect.Top;
    if (side == 1) --ARect.Bottom;
    if (side == 2) ++ARect.Left;
    if (side == 3) --ARect.Right;
  }
  fills.emplace_back(ARect, FillOf(AImage, ARect.Left, ARect.Top));
  return fills;
}

// Whether ARect is mostly of one colour (its centre's or a corner's), the pixels of others
// lying in ARest, a rectangle of at most a quarter of it: the edge of a recolour, a line.
bool MostlyOneColour(const TBitmap& AImage, const TRect& ARect, TTileLook& AUnder, TRect& ARest) {
  const uint8_t* candidates[] = {
      AImage.ScanLine((ARect.Top + ARect.Bottom) / 2) + size_t(ARect.Left + ARect.Right) / 2 * 4,
      AImage.ScanLine(ARect.Top) + size_t(ARect.Left) * 4,
      AImage.ScanLine(ARect.Bottom - 1) + size_t(ARect.Right - 1) * 4};
  for (const uint8_t* c : candidates) {
    if (!OthersInASmallBox(AImage, ARect, Colour(c), ARest)) continue;
    AUnder = FillOf(c);
    return true;
  }
  return false;
}

}  // namespace

TTileLook LookAtTile(const TBitmap& AImage, const TRect& ARect) {
  if (Uniform(AImage, ARect)) return FillOf(AImage, ARect.Left, ARect.Top);
  TTileLook look;
  if (PhotoLike(AImage, ARect)) look.Kind = TTileKind::Photo;
  return look;
}

TWindowEncoder::TWindowEncoder(const TBitmap& AImage, const TStreamEncoding& AEncoding,
                               TEncodePool& APool, TPartMemo& AMemo, TStreamReuseModel* AReuse)
    : FImage(AImage), FEncoding(AEncoding), FPool(APool), FMemo(AMemo), FReuse(AReuse) {
  if (AImage.PixelFormat() != TPixelFormat::pf32bit)
    throw EStreamUpdate("a window picture that is not 32 bits a pixel");
  FEncoding.Jpeg.UseJpeg = true;
}

void TWindowEncoder::Add(const TRegion& AArea, bool ALossless) {
  const TRect bounds{0, 0, std::min(FImage.Width(), int32_t{65535}),
                     std::min(FImage.Height(), int32_t{65535})};
  for (const TRect& r : AArea.Rects()) {
    const TRect clipped = IntersectRect(r, bounds);
    if (!clipped.IsEmpty()) AddRect(clipped, FEncoding.Photos && !ALossless);
  }
}

TWindowEncoder::~TWindowEncoder() = default;

void TWindowEncoder::AddRect(const TRect& ARect, bool AJpeg) {
  if (!FReuse || Uniform(FImage, ARect)) {
    AddPixels(ARect, AJpeg);
    return;
  }
  // Cells on the window's grid, whatever the rectangle's shape: the same picture at the same
  // place is cut into the same cells again. Keyed are those worth an entry: a small cell (a
  // typed glyph and the cursor) costs about as much deflated as its store would.
  const auto next = [](int32_t AValue) { return (AValue / kTileSide + 1) * kTileSide; };
  struct TGridCell {
    TRect Rect;
    std::optional<TReuseKey> Key;
  };
  std::vector<TGridCell> cells;
  bool held = false;
  for (int32_t y = ARect.Top; y < ARect.Bottom; y = next(y))
    for (int32_t x = ARect.Left; x < ARect.Right; x = next(x)) {
      TGridCell& cell = cells.emplace_back();
      cell.Rect = {x, y, std::min(next(x), ARect.Right), std::min(next(y), ARect.Bottom)};
      if (!TStreamReuseModel::Keeps(cell.Rect) || Area(cell.Rect) <= kMinKeptPixels ||
          Uniform(FImage, cell.Rect))
        continue;
      cell.Key = FReuse->KeyOf(FImage, cell.Rect);
      held = held || FReuse->Holds(*cell.Key);
    }
  // Nothing held: the rectangle as a whole, its cells stored; else cell by cell, what the
  // page holds named.
  if (!held) AddPixels(ARect, AJpeg);
  for (const TGridCell& cell : cells) {
    if (held && cell.Key && FReuse->Holds(*cell.Key)) {
      FOps.push_back({cell.Rect, TTileLook(), false, nullptr, cell.Key, std::nullopt});
      continue;
    }
    if (held) AddPixels(cell.Rect, AJpeg);
    if (cell.Key) FToStore.push_back({cell.Rect, *cell.Key});
  }
}

void TWindowEncoder::AddPixels(const TRect& ARect, bool AJpeg) {
  // A recolour is one fill, however large, or a few fills with its edges; a small rectangle
  // is deflated at once.
  if (const auto fills = PeeledFills(FImage, ARect); !fills.empty()) {
    for (const auto& [rect, look] : fills) Push(rect, look, AJpeg);
    return;
  }
  if (Small(ARect)) {
    Push(ARect, LookAtTile(FImage, ARect), AJpeg);
    return;
  }
  std::vector<TRect> tiles;
  size_t uniform = 0;
  for (int32_t y = ARect.Top; y < ARect.Bottom; y += kTileSide)
    for (int32_t x = ARect.Left; x < ARect.Right; x += kTileSide) {
      tiles.push_back(
          TRect{x, y, std::min(x + kTileSide, ARect.Right), std::min(y + kTileSide, ARect.Bottom)});
      if (Uniform(FImage, tiles.back())) ++uniform;
    }
  // Mostly text or pictures: a PNG of the rectangle made for a long-poll viewer (png=true),
  // taken from the memo, costs nothing; the passes make none while only streams read, and
  // the tiles below are encoded here. Mostly one colour (a recolour a pixel larger than its
  // rectangle): fills and small images are fewer bytes. Few colours that fit a palette go
  // in the stream's context instead, far fewer bytes.
  if (uniform * 2 < tiles.size() && !(PaletteFits(ARect) && FewColours(FImage, ARect))) {
    TPartSettings longPoll = FEncoding.Jpeg;
    longPoll.UseJpeg = false;
    longPoll.PngLevel = TPartSettings().PngLevel;
    auto taken = std::make_unique<TPartJob>(ARect, longPoll, FMemo);
    if (taken->TakeFromMemo(FImage)) {
      FOps.push_back({ARect, TTileLook(), false, std::move(taken), std::nullopt, std::nullopt});
      return;
    }
  }
  for (const TRect& tile : tiles) {
    const TTileLook look = LookAtTile(FImage, tile);
    TTileLook under;
    TRect rest;
    if (look.Kind != TTileKind::Fill) {
      if (const auto fills = PeeledFills(FImage, tile); !fills.empty()) {
        for (const auto& [rect, fill] : fills) Push(rect, fill, AJpeg);
        continue;
      }
    }
    if (look.Kind == TTileKind::Lossless && MostlyOneColour(FImage, tile, under, rest)) {
      // Mostly one colour with a few pixels of others (the edge of a recolour, a line): a
      // fill with a small image of the others over it.
      Push(tile, under, AJpeg);
      Push(rest, LookAtTile(FImage, rest), AJpeg);
    } else {
      Push(tile, look, AJpeg);
    }
  }
}

void TWindowEncoder::Push(const TRect& ATile, const TTileLook& ALook, bool AJpeg) {
  if (!FOps.empty()) {
    TOp& last = FOps.back();
    const bool sameKind =
        last.Look.Kind == ALook.Kind && last.Jpeg == AJpeg &&
        (ALook.Kind != TTileKind::Fill ||
         (last.Look.R == ALook.R && last.Look.G == ALook.G && last.Look.B == ALook.B));
    if (sameKind && !last.Taken && !last.Reuse && last.Rect.Top == ATile.Top &&
        last.Rect.Bottom == ATile.Bottom && last.Rect.Right == ATile.Left) {
      last.Rect.Right = ATile.Right;
      return;
    }
  }
  FOps.push_back({ATile, ALook, AJpeg, nullptr, std::nullopt, std::nullopt});
}

void TWindowEncoder::WritePixels(TUpdateWriter& AWriter, TOp& AOp) const {
  if (!AOp.Palette) AOp.Palette = PalettePixels(FImage, AOp.Rect);
  if (AOp.Palette)
    AWriter.Image(AOp.Rect, TImageFormat::Palette, *AOp.Palette);
  else
    AWriter.Image(AOp.Rect, TImageFormat::Rgb, RgbPixels(FImage, AOp.Rect));
}

void TWindowEncoder::Write(TUpdateWriter& AWriter, uint32_t AHandle) {
  if (FOps.empty()) return;
  TPartSettings png = FEncoding.Jpeg;
  png.UseJpeg = false;
  png.PngLevel = kPngLevel;
  struct TJob {
    std::unique_ptr<TPartJob> Part;
    std::shared_ptr<TEncodeJob> Handle;
  };
  std::vector<TJob> jobs(FOps.size());
  for (size_t i = 0; i < FOps.size(); ++i) {
    TOp& op = FOps[i];
    if (op.Taken) {
      jobs[i].Part = std::move(op.Taken);
      continue;
    }
    if (op.Reuse || op.Look.Kind == TTileKind::Fill) continue;
    if (op.Look.Kind == TTileKind::Lossless && Small(op.Rect)) continue;
    if (op.Look.Kind == TTileKind::Lossless && PaletteFits(op.Rect)) {
      op.Palette = PalettePixels(FImage, op.Rect);
      if (op.Palette && op.Palette->size() <= kMaxPaletteBytes) continue;
      op.Palette.reset();
    }
    const bool jpeg = op.Look.Kind == TTileKind::Photo && op.Jpeg;
    jobs[i].Part = std::make_unique<TPartJob>(op.Rect, jpeg ? FEncoding.Jpeg : png, FMemo);
    TPartJob* run = jobs[i].Part.get();
    if (!run->TakeFromMemo(FImage))
      jobs[i].Handle = FPool.Submit([run, this] { run->Run(FImage); });
  }
  std::exception_ptr error;
  for (TJob& job : jobs) {
    // Every job is waited for before anything is raised: they read the picture.
    if (job.Handle) job.Handle->Wait();
    if (job.Part && job.Part->Error() && !error) error = job.Part->Error();
  }
  if (error) std::rethrow_exception(error);

  // Cells drawn as JPEG are not kept: the page's pixels there are not the picture's.
  for (size_t i = 0; i < FOps.size(); ++i)
    if (jobs[i].Part && jobs[i].Part->Part() && jobs[i].Part->Part()->ImageType() == "jpeg")
      FLossy.Union(FOps[i].Rect);
  std::erase_if(FToStore, [this](const TCell& ACell) {
    TRegion lossy = FLossy;
    lossy.Intersect(ACell.Rect);
    return !lossy.IsEmpty();
  });

  AWriter.Window(AHandle, static_cast<uint32_t>(FOps.size() + FToStore.size()));
  // The model follows the operations in the order the page draws them: reuses (each makes
  // its entry the most recently used) before the stores at the end.
  for (size_t i = 0; i < FOps.size(); ++i) {
    TOp& op = FOps[i];
    if (op.Reuse) {
      const auto id = FReuse->Find(*op.Reuse);
      if (!id) throw EStreamUpdate("a picture the cache held is gone");
      AWriter.Reuse(op.Rect, *id);
      continue;
    }
    if (op.Look.Kind == TTileKind::Fill) {
      AWriter.Fill(op.Rect, op.Look.R, op.Look.G, op.Look.B);
      continue;
    }
    if (!jobs[i].Part) {
      WritePixels(AWriter, op);
      continue;
    }
    std::unique_ptr<TImagePart>& part = jobs[i].Part->Part();
    if (part->ImageType() == "jpeg") {
      AWriter.Image(op.Rect, TImageFormat::Jpeg, part->Stream());
    } else if (part->ImageType() == "png") {
      AWriter.Image(op.Rect, TImageFormat::Png, part->Stream());
    } else {
      // A picture the JPEG library refused goes as a PNG.
      TPartJob lossless(op.Rect, png, FMemo);
      lossless.Run(FImage);
      if (lossless.Error()) std::rethrow_exception(lossless.Error());
      AWriter.Image(op.Rect, TImageFormat::Png, lossless.Part()->Stream());
    }
  }
  for (const TCell& cell : FToStore) AWriter.Store(cell.Rect, FReuse->Store(cell.Key));
}

}  // namespace qv
