#include "platform/x11/x11_cursor_source.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/x11/xcb_connection.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

std::unique_ptr<TX11CursorSource> TX11CursorSource::Open(const char* ADisplayName) {
  TXcbScreenConnection screen = ConnectXcbScreen(ADisplayName);
  xcb_connection_t* c = screen.Connection.get();
  if (!c) return nullptr;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  auto version = ext && ext->present
                     ? QV_XCB_REPLY(c, xfixes_query_version, xcb_xfixes_query_version(c, 4, 0))
                     : nullptr;
  // Cursor images and their change reports came with version 2.
  if (!version || version->major_version < 2) return nullptr;
  xcb_xfixes_select_cursor_input(c, screen.Root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
  std::unique_ptr<TX11CursorSource> source(
      new TX11CursorSource(screen.Connection.release(), ext->first_event));
  // The shape shown before the first report.
  source->Image();
  return source;
}

TX11CursorSource::TX11CursorSource(xcb_connection_t* AConnection, uint8_t AFirstEvent)
    : FConnection(AConnection), FFirstEvent(AFirstEvent) {}

TX11CursorSource::~TX11CursorSource() {
  xcb_disconnect(FConnection);
}

void TX11CursorSource::Drain() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection)) {
    TXcbPtr<xcb_generic_event_t> owned(e);
    if ((e->response_type & 0x7f) == FFirstEvent + XCB_XFIXES_CURSOR_NOTIFY)
      FSerial = reinterpret_cast<xcb_xfixes_cursor_notify_event_t*>(e)->cursor_serial;
  }
}

uint32_t TX11CursorSource::Serial() {
  Drain();
  return FSerial;
}

std::optional<TCursorImage> TX11CursorSource::Image() {
  Drain();
  if (FImage && FImage->Serial == FSerial && FSerial != 0) return FImage;
  auto r =
      QV_XCB_REPLY(FConnection, xfixes_get_cursor_image, xcb_xfixes_get_cursor_image(FConnection));
  if (!r) return std::nullopt;
  TCursorImage image;
  image.Serial = r->cursor_serial;
  image.Width = r->width;
  image.Height = r->height;
  image.HotX = std::min<int32_t>(r->xhot, std::max<int32_t>(r->width - 1, 0));
  image.HotY = std::min<int32_t>(r->yhot, std::max<int32_t>(r->height - 1, 0));
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(r.get());
  const int n = xcb_xfixes_get_cursor_image_cursor_image_length(r.get());
  if (n != image.Width * image.Height) return std::nullopt;
  image.Argb.assign(pixels, pixels + n);
  // The image is the shape shown now; reports still unread are older, or newer and then
  // read by the next drain, in the order the server sent them.
  FSerial = image.Serial;
  FImage = std::move(image);
  return FImage;
}

}  // namespace qv
