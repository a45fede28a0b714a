#include "platform/x11/x11_screen_reader.h"

#include <sys/ipc.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

int MaskShift(uint32_t AMask) {
  int s = 0;
  while (AMask && !(AMask & 1)) {
    AMask >>= 1;
    ++s;
  }
  return s;
}

int MaskBits(uint32_t AMask) {
  return __builtin_popcount(AMask);
}

// Scales a channel of ABits bits to 8 bits.
uint8_t Scale8(uint32_t AValue, int ABits) {
  if (ABits >= 8) return static_cast<uint8_t>(AValue >> (ABits - 8));
  if (ABits <= 0) return 0;
  uint32_t v = AValue << (8 - ABits);
  return static_cast<uint8_t>(v | (v >> ABits));
}

// One row of 32-bit pixels with the fourth byte cleared: the server leaves other values
// there after anti-aliased drawing, and a capture must equal a blank bitmap where both are
// white.
void CopyRowMasked(uint32_t* ADst, const uint32_t* ASrc, size_t ACount) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x00ffffff);
  for (; i + 8 <= ACount; i += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASrc + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + i), _mm_and_si128(a, mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + i + 4), _mm_and_si128(b, mask));
  }
#endif
  for (; i < ACount; ++i) ADst[i] = ASrc[i] & 0x00ffffffu;
}

}  // namespace

TX11ScreenReader::TX11ScreenReader(xcb_connection_t* AConnection, const xcb_setup_t* ASetup,
                                   const xcb_screen_t* AScreen)
    : FConnection(AConnection), FRoot(AScreen->root), FDepth(AScreen->root_depth) {
  FLsbFirst = ASetup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  for (auto it = xcb_setup_pixmap_formats_iterator(ASetup); it.rem; xcb_format_next(&it))
    if (it.data->depth == FDepth) {
      FBitsPerPixel = it.data->bits_per_pixel;
      FScanlinePad = it.data->scanline_pad;
    }
  for (auto d = xcb_screen_allowed_depths_iterator(AScreen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == AScreen->root_visual) {
        FRedMask = v.data->red_mask;
        FGreenMask = v.data->green_mask;
        FBlueMask = v.data->blue_mask;
      }
  FStandardFormat = FBitsPerPixel == 32 && FLsbFirst && FRedMask == 0xff0000 &&
                    FGreenMask == 0xff00 && FBlueMask == 0xff;

  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(FConnection, &xcb_shm_id);
  FShmUsable = shm && shm->present;
  if (FShmUsable) {
    size_t bytes = StrideFor(AScreen->width_in_pixels) * AScreen->height_in_pixels;
    FShmUsable = EnsureSegment(bytes);
  }
}

size_t TX11ScreenReader::StrideFor(int32_t AWidth) const {
  size_t bits = static_cast<size_t>(AWidth) * FBitsPerPixel;
  size_t pad = static_cast<size_t>(FScanlinePad);
  return (bits + pad - 1) / pad * pad / 8;
}

bool TX11ScreenReader::EnsureSegment(size_t ABytes) {
  if (FSegment && FSegment->Size() >= ABytes) return true;
  FSegment.reset();
  FSegment = TX11ShmSegment::Attach(FConnection, ABytes);
  return FSegment != nullptr;
}

void TX11ScreenReader::Start(const TRect& ARootRect) {
  FPending = ARootRect;
  FImageReply.reset();
  FData = nullptr;
  const auto w = static_cast<uint16_t>(ARootRect.Width());
  const auto h = static_cast<uint16_t>(ARootRect.Height());
  FPendingShm = FShmUsable && EnsureSegment(StrideFor(w) * h);
  if (FPendingShm)
    FShmCookie = xcb_shm_get_image(FConnection, FRoot, static_cast<int16_t>(ARootRect.Left),
                                   static_cast<int16_t>(ARootRect.Top), w, h, ~0u,
                                   XCB_IMAGE_FORMAT_Z_PIXMAP, FSegment->Id(), 0);
  else
    FImageCookie = xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot,
                                 static_cast<int16_t>(ARootRect.Left),
                                 static_cast<int16_t>(ARootRect.Top), w, h, ~0u);
}

bool TX11ScreenReader::Finish() {
  if (FPendingShm) {
    auto reply = QV_XCB_REPLY(FConnection, shm_get_image, FShmCookie);
    if (!reply) return false;
    FData = FSegment->Data();
  } else {
    FImageReply = QV_XCB_REPLY(FConnection, get_image, FImageCookie);
    if (!FImageReply) return false;
    FData = xcb_get_image_data(FImageReply.get());
  }
  FRect = FPending;
  FStride = StrideFor(FRect.Width());
  return true;
}

void TX11ScreenReader::CopyTo(const TRect& ASource, TBitmap& ADest, int32_t ADestX,
                              int32_t ADestY) const {
  const int32_t width = ASource.Width();
  const int bytesPerPixel = FBitsPerPixel / 8;
  for (int32_t y = 0; y < ASource.Height(); ++y) {
    const uint8_t* src = FData + static_cast<size_t>(ASource.Top - FRect.Top + y) * FStride +
                         static_cast<size_t>(ASource.Left - FRect.Left) * bytesPerPixel;
    uint8_t* dst = ADest.ScanLine(ADestY + y) + static_cast<size_t>(ADestX) * 4;
    if (FStandardFormat) {
      // Rows of a 32-bit image are 4-byte aligned in both buffers.
      CopyRowMasked(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src),
                    static_cast<size_t>(width));
      continue;
    }
    for (int32_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 4) {
      uint32_t v = 0;
      for (int b = 0; b < bytesPerPixel; ++b)
        v |= static_cast<uint32_t>(src[b]) << (FLsbFirst ? 8 * b : 8 * (bytesPerPixel - 1 - b));
      dst[0] = Scale8((v & FBlueMask) >> MaskShift(FBlueMask), MaskBits(FBlueMask));
      dst[1] = Scale8((v & FGreenMask) >> MaskShift(FGreenMask), MaskBits(FGreenMask));
      dst[2] = Scale8((v & FRedMask) >> MaskShift(FRedMask), MaskBits(FRedMask));
      dst[3] = 0;
    }
  }
}

}  // namespace qv
