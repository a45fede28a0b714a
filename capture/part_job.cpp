#include "capture/part_job.h"

#include "capture/bitmap_copy.h"
#include "capture/bmp_writer.h"
#include "capture/jpeg_encoder.h"
#include "capture/png_encoder.h"

namespace qv {

void TPartJob::Run(const TBitmap& ASource) noexcept {
  try {
    if (FSettings.UseJpeg)
      RunJpeg(ASource);
    else
      RunPng(ASource);
  } catch (...) {
    FError = std::current_exception();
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
  FPart = std::make_unique<TImagePart>(FRect, "png");
  encoder.SaveToStream(FPart->FStream);
}

}  // namespace qv
