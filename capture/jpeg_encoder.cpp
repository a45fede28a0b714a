#include "capture/jpeg_encoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/bitmap_copy.h"
#include "platform/errors.h"

namespace qv {

namespace {

struct TJpegErrorManager {
  jpeg_error_mgr Public;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr AInfo) {
  auto* e = reinterpret_cast<TJpegErrorManager*>(AInfo->err);
  (*AInfo->err->format_message)(AInfo, e->Message);
  longjmp(e->Jump, 1);
}

void OnMessage(j_common_ptr, int) {}

struct TJpegJob {
  const uint8_t* FirstRow;
  size_t Stride;
  int32_t Width, Height;
  TPixelFormat Format;
  int Quality;
  bool Grayscale;
  uint8_t* RowBuffer;  // one 24-bit row, for widening pf8bit rows
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
  TJpegErrorManager Error;
};

// Only plain C data lives in this frame: libjpeg leaves it by longjmp on errors.
bool Compress(TJpegJob& AJob) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&AJob.Error.Public);
  AJob.Error.Public.error_exit = OnError;
  AJob.Error.Public.emit_message = OnMessage;
  AJob.Error.Message[0] = 0;
  if (setjmp(AJob.Error.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &AJob.Out, &AJob.OutSize);
  info.image_width = static_cast<JDIMENSION>(AJob.Width);
  info.image_height = static_cast<JDIMENSION>(AJob.Height);
  // Rows are blue, green, red, in 32-bit pixels followed by a byte the library skips.
  const bool wide = AJob.Format == TPixelFormat::pf32bit;
  info.input_components = wide ? 4 : 3;
  info.in_color_space = wide ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, AJob.Quality, TRUE);
  if (AJob.Grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_start_compress(&info, TRUE);
  const bool widen = AJob.Format == TPixelFormat::pf8bit;
  const auto& palette = HalftonePalette();
  while (info.next_scanline < info.image_height) {
    const uint8_t* s = AJob.FirstRow + info.next_scanline * AJob.Stride;
    JSAMPROW row = const_cast<JSAMPROW>(s);
    if (widen) {
      for (int32_t x = 0; x < AJob.Width; ++x) {
        const TPaletteEntry& e = palette[s[x]];
        AJob.RowBuffer[3 * x] = e.Blue;
        AJob.RowBuffer[3 * x + 1] = e.Green;
        AJob.RowBuffer[3 * x + 2] = e.Red;
      }
      row = AJob.RowBuffer;
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

void TJpegEncoder::Assign(TBitmap&& ABitmap) {
  if (ABitmap.PixelFormat() == TPixelFormat::pf15bit ||
      ABitmap.PixelFormat() == TPixelFormat::pf16bit)
    throw EPlatformError("JPEG parts are made from 32-, 24- or 8-bit bitmaps");
  FPixels = std::move(ABitmap);
  FSource = &FPixels;
  FRect = TRect{0, 0, FPixels.Width(), FPixels.Height()};
}

void TJpegEncoder::AssignRect(const TBitmap& ASource, const TRect& ARect) {
  if (ASource.PixelFormat() != TPixelFormat::pf32bit &&
      ASource.PixelFormat() != TPixelFormat::pf24bit)
    throw EPlatformError("JPEG parts are read in place only from 32- or 24-bit bitmaps");
  if (ARect.Left < 0 || ARect.Top < 0 || ARect.Right > ASource.Width() ||
      ARect.Bottom > ASource.Height() || ARect.IsEmpty())
    throw EPlatformError("JPEG part outside its bitmap");
  FPixels = TBitmap();
  FSource = &ASource;
  FRect = ARect;
}

void TJpegEncoder::SaveToStream(std::string& AStream) const {
  if (FSource == nullptr) throw EPlatformError("JPEG encoder without a picture");
  const TPixelFormat format = FSource->PixelFormat();
  std::vector<uint8_t> rowBuffer(
      format == TPixelFormat::pf8bit ? static_cast<size_t>(FRect.Width()) * 3 : 0);
  const uint8_t* first =
      FSource->Height() == 0
          ? nullptr
          : FSource->ScanLine(FRect.Top) + static_cast<size_t>(FRect.Left) * BytesPerPixel(format);
  TJpegJob job{first,    FSource->Stride(), FRect.Width(),    FRect.Height(), format,
               FQuality, FGrayscale,        rowBuffer.data(), nullptr,        0,
               {}};
  const bool ok = Compress(job);
  if (ok) {
    try {
      AStream.append(reinterpret_cast<const char*>(job.Out), job.OutSize);
    } catch (...) {
      free(job.Out);
      throw;
    }
  }
  free(job.Out);
  if (!ok) throw EPlatformError(std::string("JPEG: ") + job.Error.Message);
}

void EncodeJpegPart(TJpegEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect) {
  // The 8-bit path needs its copy: that is where the colours are reduced. A 24-bit copy
  // would only drop the fourth byte, which the library does while reading anyway.
  if (AEncoder.PixelFormat() == jf8Bit)
    AEncoder.Assign(CopyBitmapRect(ASource, ARect, TPixelFormat::pf8bit));
  else
    AEncoder.AssignRect(ASource, ARect);
}

}  // namespace qv
