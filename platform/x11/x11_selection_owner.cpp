#include "platform/x11/x11_selection_owner.h"

#include <algorithm>
#include <cstring>

#include "platform/x11/x11_selection_text.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

TX11SelectionOwner::TX11SelectionOwner(const TX11SelectionContext& AContext) : FContext(AContext) {}

bool TX11SelectionOwner::Take(std::string AText, xcb_timestamp_t ATime) {
  xcb_connection_t* c = FContext.Connection;
  xcb_set_selection_owner(c, FContext.Window, FContext.Atoms.Clipboard, ATime);
  auto owner =
      QV_XCB_REPLY(c, get_selection_owner, xcb_get_selection_owner(c, FContext.Atoms.Clipboard));
  FOwns = owner && owner->owner == FContext.Window;
  if (!FOwns) return false;
  FTime = ATime;
  FUtf8 = std::make_shared<const std::string>(std::move(AText));
  FLatin1.reset();
  return true;
}

void TX11SelectionOwner::OnSelectionClear(const xcb_selection_clear_event_t& AEvent) {
  if (AEvent.owner != FContext.Window || AEvent.selection != FContext.Atoms.Clipboard) return;
  // Transfers under way keep their own copy and run to their end.
  FOwns = false;
  FUtf8.reset();
  FLatin1.reset();
}

bool TX11SelectionOwner::Answer(xcb_atom_t ATarget, xcb_atom_t& AType, uint8_t& AFormat,
                                std::shared_ptr<const std::string>& AData) {
  const TX11SelectionAtoms& a = FContext.Atoms;
  if (ATarget == a.Targets) {
    const xcb_atom_t targets[] = {a.Targets, a.Timestamp, a.Utf8String, a.Text, a.String};
    AType = a.Atom;
    AFormat = 32;
    AData =
        std::make_shared<const std::string>(reinterpret_cast<const char*>(targets), sizeof targets);
  } else if (ATarget == a.Timestamp) {
    AType = a.Integer;
    AFormat = 32;
    AData =
        std::make_shared<const std::string>(reinterpret_cast<const char*>(&FTime), sizeof FTime);
  } else if (ATarget == a.Utf8String || ATarget == a.Text) {
    AType = a.Utf8String;
    AFormat = 8;
    AData = FUtf8;
  } else if (ATarget == a.String) {
    AType = a.String;
    AFormat = 8;
    if (!FLatin1) FLatin1 = std::make_shared<const std::string>(Utf8ToLatin1(*FUtf8));
    AData = FLatin1;
  } else {
    return false;
  }
  return true;
}

void TX11SelectionOwner::OnSelectionRequest(const xcb_selection_request_event_t& AEvent) {
  if (AEvent.owner != FContext.Window) return;
  // Old clients name no property: the target is the property then.
  const xcb_atom_t property = AEvent.property == XCB_NONE ? AEvent.target : AEvent.property;
  const bool current = FOwns && AEvent.selection == FContext.Atoms.Clipboard &&
                       (AEvent.time == XCB_CURRENT_TIME || AEvent.time >= FTime);
  xcb_atom_t type = XCB_NONE;
  uint8_t format = 8;
  std::shared_ptr<const std::string> data;
  if (!current || !Answer(AEvent.target, type, format, data)) {
    Notify(AEvent, XCB_NONE);
    return;
  }
  xcb_connection_t* c = FContext.Connection;
  // A new request into the same property ends any transfer still open there: a requestor that
  // went away without its last deletion may leave one, and the server hands its window's id
  // to a later client.
  std::erase_if(FTransfers, [&](const TTransfer& t) {
    return t.Requestor == AEvent.requestor && t.Property == property;
  });
  if (format == 8 && data->size() > kSelectionChunkBytes) {
    // Announce the size, then hand out pieces as the requestor deletes each.
    WatchRequestor(AEvent.requestor, true);
    const auto size = static_cast<uint32_t>(data->size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, AEvent.requestor, property, FContext.Atoms.Incr,
                        32, 1, &size);
    FTransfers.push_back({AEvent.requestor, property, type, data, 0, false,
                          TSelectionClock::now() + kSelectionPeerTimeout});
  } else {
    const auto units = static_cast<uint32_t>(data->size() / (format / 8));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, AEvent.requestor, property, type, format, units,
                        data->data());
  }
  Notify(AEvent, property);
}

void TX11SelectionOwner::Notify(const xcb_selection_request_event_t& AEvent, xcb_atom_t AProperty) {
  xcb_selection_notify_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_SELECTION_NOTIFY;
  e.time = AEvent.time;
  e.requestor = AEvent.requestor;
  e.selection = AEvent.selection;
  e.target = AEvent.target;
  e.property = AProperty;
  // xcb_send_event takes the 32 bytes of a core event.
  char raw[32];
  static_assert(sizeof e <= sizeof raw);
  std::memset(raw, 0, sizeof raw);
  std::memcpy(raw, &e, sizeof e);
  xcb_send_event(FContext.Connection, 0, AEvent.requestor, XCB_EVENT_MASK_NO_EVENT, raw);
  xcb_flush(FContext.Connection);
}

void TX11SelectionOwner::WatchRequestor(xcb_window_t AWindow, bool AWatch) {
  const uint32_t mask = AWatch ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(FContext.Connection, AWindow, XCB_CW_EVENT_MASK, &mask);
}

void TX11SelectionOwner::OnPropertyNotify(const xcb_property_notify_event_t& AEvent) {
  if (AEvent.state != XCB_PROPERTY_DELETE) return;
  auto it = std::find_if(FTransfers.begin(), FTransfers.end(), [&](const TTransfer& t) {
    return t.Requestor == AEvent.window && t.Property == AEvent.atom;
  });
  if (it == FTransfers.end()) return;
  xcb_connection_t* c = FContext.Connection;
  if (it->Done) {
    const xcb_window_t requestor = it->Requestor;
    FTransfers.erase(it);
    const bool more = std::any_of(FTransfers.begin(), FTransfers.end(),
                                  [&](const TTransfer& t) { return t.Requestor == requestor; });
    if (!more) WatchRequestor(requestor, false);
    xcb_flush(c);
    return;
  }
  const size_t piece = std::min(kSelectionChunkBytes, it->Data->size() - it->Sent);
  // The empty piece after the last one ends the transfer.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, it->Requestor, it->Property, it->Type, 8,
                      static_cast<uint32_t>(piece), it->Data->data() + it->Sent);
  it->Sent += piece;
  it->Done = piece == 0;
  it->Deadline = TSelectionClock::now() + kSelectionPeerTimeout;
  xcb_flush(c);
}

std::optional<TSelectionClock::time_point> TX11SelectionOwner::Deadline() const {
  std::optional<TSelectionClock::time_point> first;
  for (const TTransfer& t : FTransfers)
    if (!first || t.Deadline < *first) first = t.Deadline;
  return first;
}

void TX11SelectionOwner::CheckDeadline(TSelectionClock::time_point ANow) {
  // A requestor that stopped deleting (it went away, or gave up) frees its transfer.
  for (auto it = FTransfers.begin(); it != FTransfers.end();) {
    if (it->Deadline <= ANow) {
      WatchRequestor(it->Requestor, false);
      it = FTransfers.erase(it);
    } else {
      ++it;
    }
  }
  xcb_flush(FContext.Connection);
}

}  // namespace qv
