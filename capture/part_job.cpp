#include "capture/part_job.h"

#include <new>

#include "capture/bitmap_copy.h"
#include "capture/bmp_writer.h"
#include "capture/jpeg_encoder.h"
#include "capture/part_memo.h"
#include "capture/png_encoder.h"

namespace qv {

TPartJob::TPartJob(const TRect& ARect, const TPartSettings& ASettings, TPartMemo& AMemo)
    : FRect(ARect), FSettings(ASettings), FMemo(AMemo) {}

bool TPartJob::TakeFromMemo(const TBitmap& ASource) noexcept {
  FKey = TPartMemoKey::Of(ASource, FRect, FSettings);
  FLookedUp = true;
  try {
    FPart = FMemo.Find(FKey, ASource, FRect);
  } catch (const std::bad_alloc&) {
    FPart.reset();  // encoded then, as if the memo had not had it
  }
  return FPart != nullptr;
}

void TPartJob::Run(const TBitmap& ASource) noexcept {
  if (!FLookedUp) TakeFromMemo(ASource);
  if (FPart) return;  // from the memo
  try {
    if (FSettings.UseJpeg)
      RunJpeg(ASource);
    else
      RunPng(ASource);
  } catch (...) {
    // A failure is not kept: it is met again on the next try.
    FError = std::current_exception();
    return;
  }
  // A JPEG the library refused is a failure too, whatever caused it: the next pass tries
  // JPEG again, as it would with no memo.
  if (FSettings.UseJpeg && FPart->ImageType() != "jpeg") return;
  try {
    FMemo.Remember(FKey, ASource, FRect, *FPart);
  } catch (const std::bad_alloc&) {
    // The memo only saves work; the part itself is whole.
  }
}

void TPartJob::RunJpeg(const TBitmap& ASource) {
  TJpegEncoder encoder;
  encoder.SetCompressionQuality(FSettings.JpgQuality);
  encoder.SetPixelFormat(FSettings.JpgPixelFormat);
  encoder.SetGrayscale(FSettings.JpgGrayscale);
  EncodeJpegPart(encoder, ASource, FRect);
  FPart = std::make_unique<TImagePart>(FRect, "jpeg");
  try {
    encoder.SaveToStream(FPart->FStream);
  } catch (...) {
    // A picture the JPEG library refuses still reaches the browser, uncompressed.
    TBitmap copy = CopyBitmapRect(ASource, FRect, TPixelFormat::pf32bit);
    FPart->FImageType = "bmp";
    SaveBitmapToStream(copy, FPart->FStream);
  }
}

void TPartJob::RunPng(const TBitmap& ASource) {
  TPngEncoder encoder;
  EncodePngPart(encoder, ASource, FRect);
  encoder.SetCompressionLevel(FSettings.PngLevel);
  FPart = std::make_unique<TImagePart>(FRect, "png");
  encoder.SaveToStream(FPart->FStream);
}

}  // namespace qv
