#pragma once
// The mirror of one top-level window: its bounds, stacking index, visible region, the
// reference image (what browsers have been sent) and the image parts of its latest capture.
// What a capture needs from the engine comes with each call (TPassContext).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/image_part.h"
#include "capture/pass_context.h"
#include "capture/pending_capture.h"
#include "capture/scroll_detect.h"
#include "capture/win.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/rect.h"
#include "platform/region.h"

namespace qv {

class TWindowMirror {
 public:
  TWindowMirror(TWindowId AHandle, const TRect& ARect, int32_t APid);
  TWindowMirror(const TWindowMirror&) = delete;
  TWindowMirror& operator=(const TWindowMirror&) = delete;

  // Stacking index: larger is nearer the top. Set by each reconciliation.
  int32_t zIndex() const { return FIndex; }
  void SetZIndex(int32_t AIndex) { FIndex = AIndex; }
  TWindowId Handle() const { return FHandle; }
  // The handle as unsigned decimal text.
  std::string Id() const;
  // Screen coordinates; empty while the window was found minimised.
  const TRect& BoundsRect() const { return FBoundsRect; }
  int32_t ProcessId() const { return FProcessId; }
  // The window still exists, is visible and is not minimised.
  static bool Active(const TWindowState& AState);
  const TBitmap& Image() const { return FImage; }
  // Visible region in window coordinates; none before the first GenRegions.
  const std::optional<TRegion>& Region() const { return FRgn; }
  // What the latest GenRegions uncovered: visible now, hidden before (all of it the first
  // time). A viewer whose picture of the window began while that was covered lacks it.
  const TRegion& NewlyVisible() const { return FNewlyVisible; }
  // The parts of the latest capture, in the order they were made.
  std::vector<std::unique_ptr<TImagePart>>& DiffStreamList() { return FDiffStreamList; }
  const std::vector<std::unique_ptr<TImagePart>>& DiffStreamList() const { return FDiffStreamList; }
  // The rectangles the latest capture took into the reference, in order: those of the parts
  // when the pass made parts, and the same when it did not.
  const TRectArray& ChangedRects() const { return FChangedRects; }
  // The scrolls of the latest pass (none when it did not capture this mirror): each
  // destination holds the reference's former source pixels. No two overlap, and no source
  // overlaps another's destination, so they may be applied in any order. MoveResidual is the
  // part of the pass's changed area that they do not explain.
  const std::vector<TScrollMove>& Moves() const { return FMoves; }
  const TRegion& MoveResidual() const { return FMoveResidual; }
  // A new pass begins: the moves of the previous one are history.
  void ForgetMoves();

  // A white pf32bit bitmap of the bounds' size.
  TBitmap NewImage() const;
  // Takes new bounds; the reference keeps its top-left pixels when the size changes.
  void SetBoundsRect(const TRect& ARect);
  // The visible region: AWinList[AIndex]'s rectangle minus those of the windows above it
  // (indices 0 .. AIndex - 1), in window coordinates.
  void GenRegions(const std::vector<TWin>& AWinList, size_t AIndex);
  // The window list is the one the latest GenRegions was given: the region stays, and
  // nothing was uncovered.
  void KeepRegion() { FNewlyVisible = TRegion(); }
  // The rectangles of the visible region inside ARect, banded top to bottom, left to right.
  // Any number of them: the background below many windows has hundreds.
  TRectArray GetRegionRects(const TRect& ARect) const;
  // Reads the window through its visible region into ANewImage (white elsewhere); false when
  // the window could not be read.
  bool Capture(IDesktop& ADesktop, TBitmap& ANewImage);

  // One capture into image parts, in two steps so that the parts of one mirror are encoded
  // while the pass reads the next. Prepare reads, compares and starts the encoding without
  // changing the mirror; with AReset the comparison is against a blank image. AState is the
  // window's state as the caller has just read it. Apply makes the changes (part list,
  // reference) and raises the capture's error; true when the window was read and its visible
  // region is not empty.
  std::unique_ptr<TPendingCapture> PrepareCapture(const TPassContext& AContext, bool AReset,
                                                  const TWindowState& AState);
  bool ApplyCapture(TPendingCapture& APending);

  // Drawing tracking: true while the reference holds what the screen showed through the
  // present region at the latest capture, with the same bounds and screen, and nothing has
  // been drawn there since: capturing again would yield no parts.
  bool IsClean(const TRect& AScreen) const;
  // ADamage (screen coordinates) was drawn since the latest capture.
  void Damaged(const TRegion& ADamage);
  void DamagedEverywhere() { FClean.reset(); }

 private:
  // A capture bitmap: white wherever the copy will not write on screen AScreen. The bitmap
  // of the latest capture serves again while bounds, region and screen are the same: a
  // window mostly covered (the background) would otherwise be whitened all over each time.
  TBitmap NewCaptureImage(const TRect& AScreen);
  // The steps of PrepareCapture that can fail; failures are kept in APending.
  void Prepare(const TPassContext& AContext, TPendingCapture& APending, bool AReset,
               const TWindowState& AState);
  // The scroll of one rectangle of the visible region whose changed rows are AChanged.
  static void FindMove(const TBitmap& AReference, const TBitmap& ANew, const TRect& AWithin,
                       const TRectArray& AChanged, std::vector<TScrollMove>& AMoves);

  struct TCleanState {
    TRect Bounds;
    TRegion Region;
    TRect Screen;
  };

  int32_t FIndex = 0;
  std::optional<TRegion> FRgn;
  TRegion FNewlyVisible;
  TWindowId FHandle;
  TRect FBoundsRect;
  int32_t FProcessId;
  TBitmap FImage;
  std::vector<std::unique_ptr<TImagePart>> FDiffStreamList;
  TRectArray FChangedRects;
  std::vector<TScrollMove> FMoves;
  TRegion FMoveResidual;
  std::optional<TCleanState> FClean;
  std::optional<TCleanState> FSpareShape;  // what FSpare was captured for
  TBitmap FSpare;
};

}  // namespace qv
