#pragma once
// The encoding of one changed rectangle of a capture, run on the encode pool. It keeps its
// outcome for the pass thread, which applies the outcomes in their order so that the part
// list, the reference image and the errors are what encoding one part after another gives.

#include <cstdint>
#include <exception>
#include <memory>

#include "capture/image_part.h"
#include "capture/part_memo_key.h"
#include "capture/part_settings.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

class TPartMemo;

class TPartJob {
 public:
  // AMemo: where parts encoded before are looked up and this one is kept.
  TPartJob(const TRect& ARect, const TPartSettings& ASettings, TPartMemo& AMemo);

  // Takes the part from the memo when it holds exactly these pixels: true when it did, and
  // then there is nothing to run. Cheap enough for the pass's own thread.
  bool TakeFromMemo(const TBitmap& ASource) noexcept;
  // Encodes FRect of ASource (unless the memo has it) and keeps the part in the memo; never
  // throws.
  void Run(const TBitmap& ASource) noexcept;

  const TRect& Rect() const { return FRect; }
  // The part to append; none when the encoder could not even take the pixels.
  std::unique_ptr<TImagePart>& Part() { return FPart; }
  // Raised once the part (if any) is appended: the error ends the pass, and the pixels of
  // this rectangle stay out of the reference.
  const std::exception_ptr& Error() const { return FError; }

 private:
  void RunJpeg(const TBitmap& ASource);
  void RunPng(const TBitmap& ASource);

  TRect FRect;
  TPartSettings FSettings;
  TPartMemo& FMemo;
  TPartMemoKey FKey;
  bool FLookedUp = false;
  std::unique_ptr<TImagePart> FPart;
  std::exception_ptr FError;
};

}  // namespace qv
