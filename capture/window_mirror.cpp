#include "capture/window_mirror.h"

#include "capture/bitmap_copy.h"
#include "capture/bmp_writer.h"
#include "capture/changed_rects.h"
#include "capture/jpeg_encoder.h"
#include "capture/mirror_manager.h"
#include "capture/png_encoder.h"
#include "platform/errors.h"

namespace qv {

namespace {

// More rectangles than this make a region too costly to split into parts.
constexpr int kMaxRegionRects = 126;

}  // namespace

TWindowMirror::TWindowMirror(TMirrorManager& AMirrorManager, HWND AHandle, const TRect& ARect,
                             int32_t APid)
    : FMirrorManager(AMirrorManager), FHandle(AHandle), FProcessId(APid) {
  // The reference is still 0 x 0 here, so taking the bounds gives it the bounds' size, all
  // white: the blank image of a new mirror.
  SetBoundsRect(ARect);
}

std::string TWindowMirror::Id() const {
  return std::to_string(FHandle);
}

bool TWindowMirror::Active() const {
  return Active(FMirrorManager.Desktop().GetWindowState(FHandle));
}

bool TWindowMirror::Active(const TWindowState& AState) {
  return AState.Exists && AState.Visible && !AState.Iconic;
}

TBitmap TWindowMirror::NewImage() const {
  return CreateBitmap(FBoundsRect.Width(), FBoundsRect.Height(), TPixelFormat::pf32bit);
}

void TWindowMirror::SetBoundsRect(const TRect& ARect) {
  if (ARect == FBoundsRect) return;
  if (ARect.Left != FBoundsRect.Left || ARect.Top != FBoundsRect.Top)
    FMoved = FMirrorManager.Clock().Now();
  FBoundsRect = ARect;
  FImage.SetSize(FBoundsRect.Width(), FBoundsRect.Height());
}

void TWindowMirror::GenRegions(const std::vector<TWin>& AWinList, size_t AIndex) {
  FRgn.reset();
  const TRect& r = AWinList.at(AIndex).Rect;
  TRegion rgn(TRect{0, 0, r.Width(), r.Height()});
  for (size_t i = 0; i < AIndex; ++i) {
    TRect x = IntersectRect(AWinList[i].Rect, r);
    if (x.IsEmpty()) continue;
    rgn.Subtract(TRect{x.Left - r.Left, x.Top - r.Top, x.Right - r.Left, x.Bottom - r.Top});
  }
  FRgn = std::move(rgn);
}

TRectArray TWindowMirror::GetRegionRects(const TRect& ARect) const {
  TRegion t(ARect);
  // Without a region (never reconciled) the whole rectangle counts, as an unclipped copy.
  if (FRgn) t.Intersect(*FRgn);
  if (t.RectCount() > kMaxRegionRects) throw EAbort();
  return t.Rects();
}

TBitmap TWindowMirror::NewCaptureImage() const {
  // The copy writes every pixel of the visible region that lies on the screen; whitening
  // only the rest spares a full write of the window's size on every capture.
  const TRect whole{0, 0, FBoundsRect.Width(), FBoundsRect.Height()};
  TBitmap b = TBitmap::Unfilled(whole.Right, whole.Bottom);
  const TRect& s = FMirrorManager.DesktopRect();
  TRegion written = FRgn ? *FRgn : TRegion(whole);
  written.Intersect(TRect{s.Left - FBoundsRect.Left, s.Top - FBoundsRect.Top,
                          s.Right - FBoundsRect.Left, s.Bottom - FBoundsRect.Top});
  TRegion white(whole);
  white.Subtract(written);
  for (const TRect& r : white.Rects()) b.FillWhite(r);
  return b;
}

bool TWindowMirror::ClippedBitBlt(TBitmap& ANewImage, bool ACaptureBlt) {
  IDesktop& desktop = FMirrorManager.Desktop();
  if (FRgn) return desktop.CopyWindow(FHandle, FBoundsRect, ANewImage, *FRgn, ACaptureBlt);
  TRegion whole(TRect{0, 0, FBoundsRect.Width(), FBoundsRect.Height()});
  return desktop.CopyWindow(FHandle, FBoundsRect, ANewImage, whole, ACaptureBlt);
}

bool TWindowMirror::Capture(TBitmap& ANewImage) {
  return ClippedBitBlt(ANewImage, FMirrorManager.Desktop().IsLayered(FHandle));
}

bool TWindowMirror::Capture(bool AReset) {
  return Capture(AReset, FMirrorManager.Desktop().GetWindowState(FHandle));
}

bool TWindowMirror::Capture(bool AReset, const TWindowState& AState) {
  FDiffStreamList.clear();
  const int64_t area = int64_t{FBoundsRect.Width()} * FBoundsRect.Height();
  if (area == 0 || !Active(AState)) return false;

  TBitmap b = NewCaptureImage();
  if (!Capture(b)) return false;
  if (AReset) FImage = NewImage();
  const TRect whole{0, 0, b.Width(), b.Height()};
  TRectArray regionRects = GetRegionRects(whole);
  bool result = !regionRects.empty();
  for (const TRect& r : regionRects) {
    TRectArray changed = GetChangedRects(FImage, b, r);
    if (!changed.empty()) result = true;
    for (TRect c : changed) {
      c = IntersectRect(c, whole);
      if (c.IsEmpty()) continue;
      if (FMirrorManager.UseJpeg())
        AddJpegPart(b, c);
      else
        AddPngPart(b, c);
      FImage.CopyRect(b, c, c.Left, c.Top);
    }
  }
  return result;
}

void TWindowMirror::AddJpegPart(const TBitmap& ASource, const TRect& ARect) {
  const int32_t quality = FMirrorManager.JpgQuality();
  if (quality < 1 || quality > 100) throw ERangeError();
  TJpegEncoder encoder;
  encoder.SetCompressionQuality(quality);
  encoder.SetPixelFormat(FMirrorManager.JpgPixelFormat());
  encoder.SetGrayscale(FMirrorManager.JpgGrayscale());
  EncodeJpegPart(encoder, ASource, ARect);
  FDiffStreamList.push_back(std::make_unique<TImagePart>(ARect, "jpeg"));
  TImagePart& part = *FDiffStreamList.back();
  try {
    encoder.SaveToStream(part.FStream);
  } catch (...) {
    // A picture the JPEG library refuses still reaches the browser, uncompressed.
    TBitmap copy = CopyBitmapRect(ASource, ARect, TPixelFormat::pf32bit);
    part.FImageType = "bmp";
    SaveBitmapToStream(copy, part.FStream);
  }
}

void TWindowMirror::AddPngPart(const TBitmap& ASource, const TRect& ARect) {
  TPngEncoder encoder;
  EncodePngPart(encoder, ASource, ARect);
  FDiffStreamList.push_back(std::make_unique<TImagePart>(ARect, "png"));
  encoder.SaveToStream(FDiffStreamList.back()->FStream);
}

}  // namespace qv
