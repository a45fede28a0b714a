#include "capture/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "capture/bitmap_copy.h"
#include "platform/errors.h"

namespace qv {

namespace {

struct TPngWrite {
  std::string* Out;
  char Message[200];
};

void OnError(png_structp APng, png_const_charp AMessage) {
  auto* w = static_cast<TPngWrite*>(png_get_error_ptr(APng));
  snprintf(w->Message, sizeof w->Message, "PNG: %s", AMessage);
  png_longjmp(APng, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp APng, png_bytep AData, png_size_t ALength) {
  auto* w = static_cast<TPngWrite*>(png_get_io_ptr(APng));
  try {
    w->Out->append(reinterpret_cast<const char*>(AData), ALength);
  } catch (...) {
    png_error(APng, "Out of memory");
  }
}

void OnFlush(png_structp) {}

// Only plain C data lives in this frame: libpng leaves it by longjmp on errors.
bool WritePng(const TBitmap& APixels, int ALevel, TPngWrite& AWrite) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &AWrite, OnError, OnWarning);
  if (png == nullptr) {
    snprintf(AWrite.Message, sizeof AWrite.Message, "PNG: out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &AWrite, OnWrite, OnFlush);
  png_set_compression_level(png, ALevel);
  png_set_IHDR(png, info, static_cast<png_uint_32>(APixels.Width()),
               static_cast<png_uint_32>(APixels.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // on writing: drops the fourth byte
  for (int32_t y = 0; y < APixels.Height(); ++y)
    png_write_row(png, const_cast<png_bytep>(APixels.ScanLine(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void TPngEncoder::Assign(TBitmap&& ABitmap) {
  if (ABitmap.PixelFormat() != TPixelFormat::pf32bit)
    throw EPlatformError("PNG parts are made from 32-bit bitmaps");
  FPixels = std::move(ABitmap);
}

void TPngEncoder::SaveToStream(std::string& AStream) const {
  TPngWrite write{&AStream, {}};
  if (!WritePng(FPixels, FCompressionLevel, write)) throw EPlatformError(write.Message);
}

void EncodePngPart(TPngEncoder& AEncoder, const TBitmap& ASource, const TRect& ARect) {
  AEncoder.SetCompressionLevel(9);
  AEncoder.Assign(CopyBitmapRect(ASource, ARect, TPixelFormat::pf32bit));
}

}  // namespace qv
