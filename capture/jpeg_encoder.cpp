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
  const TBitmap* Pixels;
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
  const TBitmap& p = *AJob.Pixels;
  info.image_width = static_cast<JDIMENSION>(p.Width());
  info.image_height = static_cast<JDIMENSION>(p.Height());
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;  // our 24-bit rows: blue, green, red
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, AJob.Quality, TRUE);
  if (AJob.Grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_start_compress(&info, TRUE);
  const bool widen = p.PixelFormat() == TPixelFormat::pf8bit;
  const auto& palette = p.Palette();
  while (info.next_scanline < info.image_height) {
    const int32_t y = static_cast<int32_t>(info.next_scanline);
    JSAMPROW row = const_cast<JSAMPROW>(p.ScanLine(y));
    if (widen) {
      const uint8_t* s = p.ScanLine(y);
      for (int32_t x = 0; x < p.Width(); ++x) {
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
  if (ABitmap.PixelFormat() != TPixelFormat::pf24bit &&
      ABitmap.PixelFormat() != TPixelFormat::pf8bit)
    throw EPlatformError("JPEG parts are made from 24-bit or 8-bit bitmaps");
  FPixels = std::move(ABitmap);
}

void TJpegEncoder::SaveToStream(std::string& AStream) const {
  std::vector<uint8_t> rowBuffer(
      FPixels.PixelFormat() == TPixelFormat::pf8bit ? static_cast<size_t>(FPixels.Width()) * 3 : 0);
  TJpegJob job{&FPixels, FQuality, FGrayscale, rowBuffer.data(), nullptr, 0, {}};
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
  AEncoder.Assign(CopyBitmapRect(
      ASource, ARect,
      AEncoder.PixelFormat() == jf8Bit ? TPixelFormat::pf8bit : TPixelFormat::pf24bit));
}

}  // namespace qv
