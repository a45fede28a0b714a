#include "platform/x11/x11_damage.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/x11/xcb_connection.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

std::unique_ptr<TX11DamageTracker> TX11DamageTracker::Open(const char* ADisplayName) {
  if (const char* off = std::getenv("QV_NO_DAMAGE"); off && std::string_view(off) == "1")
    return nullptr;
  TXcbScreenConnection screen = ConnectXcbScreen(ADisplayName);
  xcb_connection_t* c = screen.Connection.get();
  if (!c) return nullptr;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  auto version = ext && ext->present
                     ? QV_XCB_REPLY(c, damage_query_version, xcb_damage_query_version(c, 1, 1))
                     : nullptr;
  if (!version) return nullptr;
  const uint32_t damage = xcb_generate_id(c);
  xcb_damage_create(c, damage, screen.Root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  xcb_flush(c);
  return std::unique_ptr<TX11DamageTracker>(
      new TX11DamageTracker(std::move(screen.Connection), ext->first_event, damage));
}

TX11DamageTracker::TX11DamageTracker(TXcbConnection AConnection, uint8_t AFirstEvent,
                                     uint32_t ADamage)
    : FConnection(std::move(AConnection)), FFirstEvent(AFirstEvent), FDamage(ADamage) {}

void TX11DamageTracker::Drain() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection.get())) {
    TXcbPtr<xcb_generic_event_t> owned(e);
    if ((e->response_type & 0x7f) == FFirstEvent + XCB_DAMAGE_NOTIFY) {
      auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
      const TRect r{d->area.x, d->area.y, d->area.x + d->area.width, d->area.y + d->area.height};
      if (!r.IsEmpty())
        pixman_region32_union_rect(FRegion.Native(), FRegion.Native(), r.Left, r.Top,
                                   static_cast<unsigned>(r.Width()),
                                   static_cast<unsigned>(r.Height()));
      FReceived = true;
    } else if (e->response_type == 0) {
      FLost = true;  // the damage object itself failed
    }
  }
  if (xcb_connection_has_error(FConnection.get())) FLost = true;
}

void TX11DamageTracker::Sync() {
  TXcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(
      FConnection.get(), xcb_get_input_focus(FConnection.get()), nullptr));
}

TDamage TX11DamageTracker::TakeDamage() {
  // No round trip: a report still on its way is taken by the next pass, which the wake on
  // its arrival starts at once.
  Drain();
  if (FReceived) {
    // Raw reports do not depend on the server's accumulated copy; emptying it only keeps
    // that copy small. Nothing waits for it.
    xcb_damage_subtract(FConnection.get(), FDamage, XCB_NONE, XCB_NONE);
    xcb_flush(FConnection.get());
    FReceived = false;
  }
  TDamage out;
  out.Everything = FLost;
  out.Region = std::move(FRegion);
  FRegion = TRegion();
  return out;
}

int TX11DamageTracker::WakeDescriptor() const {
  return FLost ? -1 : xcb_get_file_descriptor(FConnection.get());
}

bool TX11DamageTracker::DamagePending() {
  Drain();
  return FLost || !FRegion.IsEmpty();
}

}  // namespace qv
