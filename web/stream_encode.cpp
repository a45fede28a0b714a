#include "web/stream_encode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "capture/encode_pool.h"
#include "capture/part_job.h"
#include "web/stream_protocol.h"

namespace qv {

namespace {

// Up to this many pixels a rectangle goes as raw RGB: the websocket's permessage-deflate,
// whose context holds what went before, makes a typed glyph a fraction of its PNG's size
// (headers alone are some 60 bytes) in about the same time. Larger ones go as PNG, which
// the deflate of the websocket would take longer for (bench/stream-enc).
constexpr int64_t kMaxRawPixels = 1024;
// A JPEG's own headers take some 600 bytes: below this many pixels a PNG is never larger.
constexpr int64_t kMinPhotoPixels = 1024;
// A tile with at least this many colours ...
constexpr int kPhotoColours = 96;
// ... and fewer than this share of pixels equal to their left neighbour (in 1/256) is
// photo-like. Text, even anti-aliased and coloured, is mostly runs of its background.
constexpr int kPhotoRunShare = 96;

inline uint32_t Colour(const uint8_t* APixel) {
  return uint32_t(APixel[0]) | uint32_t(APixel[1]) << 8 | uint32_t(APixel[2]) << 16;
}

std::string Rgb(const TBitmap& AImage, const TRect& ARect) {
  std::string out(size_t(ARect.Width()) * size_t(ARect.Height()) * 3, '\0');
  char* p = out.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ARect.Left) * 4;
    for (int32_t x = 0; x < ARect.Width(); ++x) {
      *p++ = static_cast<char>(row[x * 4 + 2]);
      *p++ = static_cast<char>(row[x * 4 + 1]);
      *p++ = static_cast<char>(row[x * 4]);
    }
  }
  return out;
}

bool Raw(const TRect& ARect) {
  return int64_t{ARect.Width()} * ARect.Height() <= kMaxRawPixels;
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
  if (int64_t{ARect.Width()} * ARect.Height() < kMinPhotoPixels) return false;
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
  const int64_t pixels = int64_t{ARect.Width()} * ARect.Height();
  return many && runs * 256 < pixels * kPhotoRunShare;
}

}  // namespace

TTileLook LookAtTile(const TBitmap& AImage, const TRect& ARect, bool APhotos) {
  TTileLook look;
  if (Uniform(AImage, ARect)) {
    const uint8_t* p = AImage.ScanLine(ARect.Top) + size_t(ARect.Left) * 4;  // B, G, R, 0
    look.Kind = TTileKind::Fill;
    look.R = p[2];
    look.G = p[1];
    look.B = p[0];
  } else if (APhotos && PhotoLike(AImage, ARect)) {
    look.Kind = TTileKind::Photo;
  }
  return look;
}

TWindowEncoder::TWindowEncoder(const TBitmap& AImage, const TStreamEncoding& AEncoding,
                               TEncodePool& APool, TPartMemo& AMemo)
    : FImage(AImage), FEncoding(AEncoding), FPool(APool), FMemo(AMemo) {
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

void TWindowEncoder::AddRect(const TRect& ARect, bool APhotos) {
  // A recolour is one fill, however large.
  if (Uniform(FImage, ARect)) {
    Push(ARect, LookAtTile(FImage, ARect, false));
    return;
  }
  for (int32_t y = ARect.Top; y < ARect.Bottom; y += kTileSide)
    for (int32_t x = ARect.Left; x < ARect.Right; x += kTileSide) {
      const TRect tile{x, y, std::min(x + kTileSide, ARect.Right),
                       std::min(y + kTileSide, ARect.Bottom)};
      Push(tile, LookAtTile(FImage, tile, APhotos));
    }
}

void TWindowEncoder::Push(const TRect& ATile, const TTileLook& ALook) {
  if (!FOps.empty()) {
    TOp& last = FOps.back();
    const bool sameKind =
        last.Look.Kind == ALook.Kind &&
        (ALook.Kind != TTileKind::Fill ||
         (last.Look.R == ALook.R && last.Look.G == ALook.G && last.Look.B == ALook.B));
    if (sameKind && last.Rect.Top == ATile.Top && last.Rect.Bottom == ATile.Bottom &&
        last.Rect.Right == ATile.Left) {
      last.Rect.Right = ATile.Right;
      return;
    }
  }
  FOps.push_back({ATile, ALook});
}

void TWindowEncoder::Write(TUpdateWriter& AWriter, uint32_t AHandle) {
  if (FOps.empty()) return;
  TPartSettings png = FEncoding.Jpeg;
  png.UseJpeg = false;
  struct TJob {
    std::unique_ptr<TPartJob> Part;
    std::shared_ptr<TEncodeJob> Handle;
  };
  std::vector<TJob> jobs(FOps.size());
  for (size_t i = 0; i < FOps.size(); ++i) {
    const TOp& op = FOps[i];
    if (op.Look.Kind == TTileKind::Fill || (op.Look.Kind == TTileKind::Lossless && Raw(op.Rect)))
      continue;
    jobs[i].Part = std::make_unique<TPartJob>(
        op.Rect, op.Look.Kind == TTileKind::Photo ? FEncoding.Jpeg : png, FMemo);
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

  AWriter.Window(AHandle, static_cast<uint32_t>(FOps.size()));
  for (size_t i = 0; i < FOps.size(); ++i) {
    const TOp& op = FOps[i];
    if (op.Look.Kind == TTileKind::Fill) {
      AWriter.Fill(op.Rect, op.Look.R, op.Look.G, op.Look.B);
      continue;
    }
    if (!jobs[i].Part) {
      AWriter.Image(op.Rect, TImageFormat::RawRgb, Rgb(FImage, op.Rect));
      continue;
    }
    std::unique_ptr<TImagePart>& part = jobs[i].Part->Part();
    if (part->ImageType() == "jpeg") {
      AWriter.Image(op.Rect, TImageFormat::Jpeg, part->Stream());
      FLossy.Union(op.Rect);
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
}

}  // namespace qv
