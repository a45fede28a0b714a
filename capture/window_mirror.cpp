#include "capture/window_mirror.h"

#include <algorithm>

#include "capture/bitmap_copy.h"
#include "capture/changed_rects.h"
#include "platform/errors.h"

namespace qv {

TWindowMirror::TWindowMirror(TWindowId AHandle, const TRect& ARect, int32_t APid)
    : FHandle(AHandle), FProcessId(APid) {
  // The reference is still 0 x 0 here, so taking the bounds gives it the bounds' size, all
  // white: the blank image of a new mirror.
  SetBoundsRect(ARect);
}

std::string TWindowMirror::Id() const {
  return std::to_string(FHandle);
}

bool TWindowMirror::Active(const TWindowState& AState) {
  return AState.Exists && AState.Visible && !AState.Iconic;
}

TBitmap TWindowMirror::NewImage() const {
  return CreateBitmap(FBoundsRect.Width(), FBoundsRect.Height(), TPixelFormat::pf32bit);
}

void TWindowMirror::SetBoundsRect(const TRect& ARect) {
  if (ARect == FBoundsRect) return;
  FBoundsRect = ARect;
  FImage.SetSize(FBoundsRect.Width(), FBoundsRect.Height());
}

void TWindowMirror::GenRegions(const std::vector<TWin>& AWinList, size_t AIndex) {
  std::optional<TRegion> before = std::move(FRgn);
  FRgn.reset();
  const TRect& r = AWinList.at(AIndex).Rect;
  TRegion rgn(TRect{0, 0, r.Width(), r.Height()});
  for (size_t i = 0; i < AIndex; ++i) {
    TRect x = IntersectRect(AWinList[i].Rect, r);
    if (x.IsEmpty()) continue;
    rgn.Subtract(TRect{x.Left - r.Left, x.Top - r.Top, x.Right - r.Left, x.Bottom - r.Top});
  }
  FNewlyVisible = rgn;
  if (before) FNewlyVisible.Subtract(*before);
  FRgn = std::move(rgn);
}

TRectArray TWindowMirror::GetRegionRects(const TRect& ARect) const {
  TRegion t(ARect);
  // Without a region (never reconciled) the whole rectangle counts, as an unclipped copy.
  if (FRgn) t.Intersect(*FRgn);
  return t.Rects();
}

TBitmap TWindowMirror::NewCaptureImage(const TRect& AScreen) {
  // The copy writes every pixel of the visible region that lies on the screen; whitening
  // only the rest spares a full write of the window's size on every capture.
  const TRect whole{0, 0, FBoundsRect.Width(), FBoundsRect.Height()};
  if (FSpareShape && FSpareShape->Bounds == FBoundsRect && FSpareShape->Screen == AScreen &&
      (FRgn ? FSpareShape->Region == *FRgn : FSpareShape->Region == TRegion(whole))) {
    FSpareShape.reset();
    return std::move(FSpare);
  }
  FSpareShape.reset();
  FSpare = TBitmap();
  TBitmap b = TBitmap::Unfilled(whole.Right, whole.Bottom);
  TRegion written = FRgn ? *FRgn : TRegion(whole);
  written.Intersect(TRect{AScreen.Left - FBoundsRect.Left, AScreen.Top - FBoundsRect.Top,
                          AScreen.Right - FBoundsRect.Left, AScreen.Bottom - FBoundsRect.Top});
  TRegion white(whole);
  white.Subtract(written);
  for (const TRect& r : white.Rects()) b.FillWhite(r);
  return b;
}

bool TWindowMirror::Capture(IDesktop& ADesktop, TBitmap& ANewImage) {
  if (FRgn) return ADesktop.CopyWindow(FHandle, FBoundsRect, ANewImage, *FRgn);
  TRegion whole(TRect{0, 0, FBoundsRect.Width(), FBoundsRect.Height()});
  return ADesktop.CopyWindow(FHandle, FBoundsRect, ANewImage, whole);
}

std::unique_ptr<TPendingCapture> TWindowMirror::PrepareCapture(const TPassContext& AContext,
                                                               bool AReset,
                                                               const TWindowState& AState) {
  auto pending = std::make_unique<TPendingCapture>(*this, AContext.Screen);
  pending->Captured = true;
  try {
    Prepare(AContext, *pending, AReset, AState);
  } catch (...) {
    pending->Error = std::current_exception();
  }
  return pending;
}

void TWindowMirror::Prepare(const TPassContext& AContext, TPendingCapture& APending, bool AReset,
                            const TWindowState& AState) {
  const int64_t area = int64_t{FBoundsRect.Width()} * FBoundsRect.Height();
  if (area == 0 || !Active(AState)) return;

  APending.Image = std::make_unique<TBitmap>(NewCaptureImage(AContext.Screen));
  const TBitmap& b = *APending.Image;
  if (!Capture(AContext.Desktop, *APending.Image)) return;
  APending.Read = true;
  if (AReset) {
    APending.Blank = NewImage();
    APending.ReplaceReference = true;
  }
  const TBitmap& reference = AReset ? APending.Blank : FImage;
  const TRect whole{0, 0, b.Width(), b.Height()};
  TRectArray regionRects = GetRegionRects(whole);
  APending.Result = !regionRects.empty();
  const TPartSettings& settings = AContext.Settings;
  // The reference is not updated until the parts are applied. That changes no comparison:
  // a part reaches outside its region rectangle only by its margin to the left and at the
  // top, into rectangles compared before it.
  for (const TRect& r : regionRects) {
    TRectArray changed = GetChangedRects(reference, b, r);
    if (!changed.empty()) APending.Result = true;
    // Against a blank reset picture a "scroll" would be one no browser holds.
    if (AContext.FindMoves && !AReset && !changed.empty())
      FindMove(reference, b, r, changed, APending.Moves);
    for (TRect c : changed) {
      c = IntersectRect(c, whole);
      if (c.IsEmpty()) continue;
      if (settings.UseJpeg && (settings.JpgQuality < 1 || settings.JpgQuality > 100))
        throw ERangeError();
      APending.Jobs.push_back({c, nullptr, nullptr});
      if (!AContext.MakeParts) continue;
      auto job = std::make_unique<TPartJob>(c, settings, AContext.Memo);
      TPartJob* run = job.get();
      APending.Jobs.back().Part = std::move(job);
      // A part encoded before (a line scrolled up, another viewer's) is not worth a worker.
      if (!run->TakeFromMemo(b))
        APending.Jobs.back().Handle = AContext.Pool.Submit([run, &b] { run->Run(b); });
    }
  }
}

void TWindowMirror::FindMove(const TBitmap& AReference, const TBitmap& ANew, const TRect& AWithin,
                             const TRectArray& AChanged, std::vector<TScrollMove>& AMoves) {
  TRect band = AChanged.front();
  for (const TRect& c : AChanged)
    band = TRect{std::min(band.Left, c.Left), std::min(band.Top, c.Top),
                 std::max(band.Right, c.Right), std::max(band.Bottom, c.Bottom)};
  if (auto move = FindScroll(AReference, ANew, AWithin, band)) AMoves.push_back(*move);
}

void TWindowMirror::ForgetMoves() {
  FMoves.clear();
  FMoveResidual = TRegion();
}

bool TWindowMirror::ApplyCapture(TPendingCapture& APending) {
  FDiffStreamList.clear();
  FChangedRects.clear();
  ForgetMoves();
  if (!APending.Captured) return false;
  FClean.reset();
  if (APending.ReplaceReference) FImage = std::move(APending.Blank);
  for (TPendingCapture::TJob& job : APending.Jobs) {
    if (job.Handle) job.Handle->Wait();
    if (job.Part) {
      TPartJob& part = *job.Part;
      if (part.Part()) FDiffStreamList.push_back(std::move(part.Part()));
      if (part.Error()) std::rethrow_exception(part.Error());
    }
    FImage.CopyRect(*APending.Image, job.Rect, job.Rect.Left, job.Rect.Top);
    FChangedRects.push_back(job.Rect);
    if (!APending.Moves.empty()) FMoveResidual.Union(job.Rect);
  }
  FMoves = std::move(APending.Moves);
  for (const TScrollMove& move : FMoves) FMoveResidual.Subtract(move.Destination());
  if (APending.Error) std::rethrow_exception(APending.Error);
  if (APending.Read) {
    const TRect whole{0, 0, FBoundsRect.Width(), FBoundsRect.Height()};
    FClean = TCleanState{FBoundsRect, FRgn ? *FRgn : TRegion(whole), APending.Screen};
    // Every part is done with it: the next capture of the same shape writes into it again.
    FSpareShape = FClean;
    FSpare = std::move(*APending.Image);
  }
  return APending.Result;
}

bool TWindowMirror::IsClean(const TRect& AScreen) const {
  if (!FClean || FClean->Bounds != FBoundsRect || FClean->Screen != AScreen) return false;
  const TRect whole{0, 0, FBoundsRect.Width(), FBoundsRect.Height()};
  return FRgn ? FClean->Region == *FRgn : FClean->Region == TRegion(whole);
}

void TWindowMirror::Damaged(const TRegion& ADamage) {
  if (!FClean) return;
  TRegion inWindow(ADamage);
  inWindow.Translate(-FClean->Bounds.Left, -FClean->Bounds.Top);
  inWindow.Intersect(FClean->Region);
  if (!inWindow.IsEmpty()) FClean.reset();
}

}  // namespace qv
