#pragma once
// Reads rectangles of the screen (the root window): through a shared-memory segment
// (x11_shm_segment.h) when the server offers MIT-SHM, else with a plain GetImage.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/bitmap.h"
#include "platform/rect.h"
#include "platform/x11/x11_shm_segment.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

class TX11ScreenReader {
 public:
  TX11ScreenReader(xcb_connection_t* AConnection, const xcb_setup_t* ASetup,
                   const xcb_screen_t* AScreen);
  TX11ScreenReader(const TX11ScreenReader&) = delete;
  TX11ScreenReader& operator=(const TX11ScreenReader&) = delete;

  // Sends the request for ARootRect (which must lie inside the screen) without waiting, so
  // that other requests can share its round trip; Finish waits for it. False when the server
  // refused the read.
  void Start(const TRect& ARootRect);
  bool Finish();

  // Copies ASource (in root coordinates, inside the last read rectangle) into ADest at
  // (ADestX, ADestY) as B, G, R and a fourth byte of 0.
  void CopyTo(const TRect& ASource, TBitmap& ADest, int32_t ADestX, int32_t ADestY) const;

  bool UsesSharedMemory() const { return FSegment != nullptr; }

 private:
  // A segment of at least ABytes, attached now unless the present one is large enough.
  bool EnsureSegment(size_t ABytes);
  size_t StrideFor(int32_t AWidth) const;

  xcb_connection_t* FConnection;
  xcb_window_t FRoot;
  uint8_t FDepth;
  int FBitsPerPixel = 32;
  int FScanlinePad = 32;
  bool FLsbFirst = true;
  uint32_t FRedMask = 0xff0000, FGreenMask = 0xff00, FBlueMask = 0xff;
  bool FStandardFormat = true;  // 32-bit B,G,R,X pixels: copied with a mask

  bool FShmUsable = false;
  std::unique_ptr<TX11ShmSegment> FSegment;

  TRect FPending;
  bool FPendingShm = false;
  xcb_shm_get_image_cookie_t FShmCookie{};
  xcb_get_image_cookie_t FImageCookie{};
  TXcbPtr<xcb_get_image_reply_t> FImageReply;
  const uint8_t* FData = nullptr;
  size_t FStride = 0;
  TRect FRect;
};

}  // namespace qv
