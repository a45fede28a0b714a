#pragma once
// The encoding of one changed rectangle of a capture, run on the encode pool. It keeps its
// outcome for the pass thread, which applies the outcomes in their order so that the part
// list, the reference image and the errors are what encoding one part after another gives.

#include <cstdint>
#include <exception>
#include <memory>

#include "capture/image_part.h"
#include "capture/jpeg_pixel_format.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

struct TPartSettings {
  bool UseJpeg = true;
  int32_t JpgQuality = 80;  // already checked to lie in 1..100 when UseJpeg
  TJPEGPixelFormat JpgPixelFormat = jf24Bit;
  bool JpgGrayscale = false;
};

class TPartMemo;

class TPartJob {
 public:
  // AMemo: where parts encoded before are looked up and this one is kept (default: the
  // process's).
  TPartJob(const TRect& ARect, const TPartSettings& ASettings, TPartMemo* AMemo = nullptr);

  // Encodes FRect of ASource, or takes the part from the memo; never throws.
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
  std::unique_ptr<TImagePart> FPart;
  std::exception_ptr FError;
};

}  // namespace qv
