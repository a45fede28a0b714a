#pragma once
// Owns CLIPBOARD with a text and answers the programs that paste it: TARGETS, TIMESTAMP,
// UTF8_STRING, TEXT (given as UTF8_STRING) and STRING (Latin-1); a text longer than
// kSelectionChunkBytes goes incrementally (INCR), to several requestors at once if need be.

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11_selection_context.h"

namespace qv {

class TX11SelectionOwner {
 public:
  explicit TX11SelectionOwner(const TX11SelectionContext& AContext);

  // Takes CLIPBOARD with AText from the server time ATime on; false when the server did not
  // give it (a later owner already holds it).
  bool Take(std::string AText, xcb_timestamp_t ATime);
  bool Owns() const { return FOwns; }

  void OnSelectionClear(const xcb_selection_clear_event_t& AEvent);
  void OnSelectionRequest(const xcb_selection_request_event_t& AEvent);
  // The deletions that ask an incremental transfer for its next piece.
  void OnPropertyNotify(const xcb_property_notify_event_t& AEvent);
  std::optional<TSelectionClock::time_point> Deadline() const;
  void CheckDeadline(TSelectionClock::time_point ANow);

 private:
  struct TTransfer {
    xcb_window_t Requestor;
    xcb_atom_t Property;
    xcb_atom_t Type;
    std::shared_ptr<const std::string> Data;
    size_t Sent = 0;
    bool Done = false;  // the empty last piece has been written
    TSelectionClock::time_point Deadline;
  };

  // The answer for ATarget: its type, format and bytes; false for a target not offered.
  bool Answer(xcb_atom_t ATarget, xcb_atom_t& AType, uint8_t& AFormat,
              std::shared_ptr<const std::string>& AData);
  void Notify(const xcb_selection_request_event_t& AEvent, xcb_atom_t AProperty);
  void WatchRequestor(xcb_window_t AWindow, bool AWatch);

  const TX11SelectionContext& FContext;
  bool FOwns = false;
  xcb_timestamp_t FTime = XCB_CURRENT_TIME;
  std::shared_ptr<const std::string> FUtf8;
  std::shared_ptr<const std::string> FLatin1;  // made on the first STRING request
  std::vector<TTransfer> FTransfers;
};

}  // namespace qv
