#include "platform/x11/x11_selection_reader.h"

#include <cstdio>

#include "platform/x11/x11_selection_text.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

TX11SelectionReader::TX11SelectionReader(const TX11SelectionContext& AContext, TDone ADone)
    : FContext(AContext), FDone(std::move(ADone)) {}

void TX11SelectionReader::OwnerChanged(xcb_timestamp_t ATime) {
  if (FStage != TStage::Idle) {
    FNext = ATime;
    return;
  }
  FTime = ATime;
  FTries = 1;
  Restart();
}

void TX11SelectionReader::Restart() {
  FBytes.clear();
  FSize = 0;
  FType = XCB_NONE;
  Convert(FContext.Atoms.Utf8String);
}

void TX11SelectionReader::Convert(xcb_atom_t ATarget) {
  FStage = TStage::Converting;
  FTarget = ATarget;
  xcb_convert_selection(FContext.Connection, FContext.Window, FContext.Atoms.Clipboard, ATarget,
                        FContext.Atoms.ReadInto, FTime);
  xcb_flush(FContext.Connection);
  FDeadline = TSelectionClock::now() + kSelectionPeerTimeout;
}

void TX11SelectionReader::OnSelectionNotify(const xcb_selection_notify_event_t& AEvent) {
  // Only the answer to the request now open: an owner that answers late is not heard.
  if (FStage != TStage::Converting || AEvent.requestor != FContext.Window ||
      AEvent.selection != FContext.Atoms.Clipboard || AEvent.target != FTarget ||
      AEvent.time != FTime)
    return;
  if (AEvent.property == XCB_NONE) {
    if (FTarget == FContext.Atoms.Utf8String) {
      Convert(FContext.Atoms.String);
    } else {
      Finish(false);
    }
    return;
  }
  if (!TakeProperty(true)) Finish(false);
}

void TX11SelectionReader::OnPropertyNotify(const xcb_property_notify_event_t& AEvent) {
  if (FStage != TStage::Incremental || AEvent.window != FContext.Window ||
      AEvent.atom != FContext.Atoms.ReadInto || AEvent.state != XCB_PROPERTY_NEW_VALUE)
    return;
  FDeadline = TSelectionClock::now() + kSelectionPeerTimeout;
  TakeProperty(false);
}

bool TX11SelectionReader::TakeProperty(bool AFirst) {
  xcb_connection_t* c = FContext.Connection;
  // One long more than is kept, so that a text over the limit shows itself.
  const uint32_t longs = static_cast<uint32_t>(kClipboardMaxBytes / 4 + 1);
  auto reply = QV_XCB_REPLY(c, get_property,
                            xcb_get_property(c, 1, FContext.Window, FContext.Atoms.ReadInto,
                                             XCB_GET_PROPERTY_TYPE_ANY, 0, longs));
  if (!reply || reply->type == XCB_NONE) return false;
  // The server deletes a property read whole; one read in part is deleted here.
  if (reply->bytes_after > 0) xcb_delete_property(c, FContext.Window, FContext.Atoms.ReadInto);
  xcb_flush(c);
  if (AFirst && reply->type == FContext.Atoms.Incr) {
    // The deletion tells the owner to send the first piece.
    FStage = TStage::Incremental;
    FType = XCB_NONE;
    FDeadline = TSelectionClock::now() + kSelectionPeerTimeout;
    return true;
  }
  if (reply->format != 8) return false;
  const auto length = static_cast<size_t>(xcb_get_property_value_length(reply.get()));
  if (FType == XCB_NONE || AFirst) FType = reply->type;
  if (AFirst) {
    Keep(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    FSize += reply->bytes_after;
    Finish(true);
  } else if (length == 0) {
    Finish(true);  // the empty piece ends an incremental transfer
  } else {
    Keep(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    FSize += reply->bytes_after;
  }
  return true;
}

void TX11SelectionReader::Keep(const char* AData, size_t ASize) {
  FSize += ASize;
  // Past the limit the transfer is still read to its end, so the owner is not left waiting,
  // but nothing more is kept.
  if (FSize <= kClipboardMaxBytes) {
    FBytes.append(AData, ASize);
  } else {
    FBytes.clear();
    FBytes.shrink_to_fit();
  }
}

void TX11SelectionReader::Finish(bool AGotText) {
  FStage = TStage::Idle;
  TClipboardText text;
  if (AGotText) {
    if (FSize <= kClipboardMaxBytes) {
      text.Text = FType == FContext.Atoms.String ? Latin1ToUtf8(FBytes) : RepairUtf8(FBytes);
      text.Size = text.Text.size();
      if (text.TooLong()) text.Text.clear();  // Latin-1 grew past the limit as UTF-8
    } else {
      text.Size = FSize;
    }
  }
  FBytes.clear();
  FBytes.shrink_to_fit();
  FSize = 0;
  if (FNext) {
    // Overtaken: the newer owner's text is the one that counts.
    const xcb_timestamp_t next = *FNext;
    FNext.reset();
    OwnerChanged(next);
    return;
  }
  if (AGotText) FDone(std::move(text));
}

std::optional<TSelectionClock::time_point> TX11SelectionReader::Deadline() const {
  if (FStage == TStage::Idle) return std::nullopt;
  return FDeadline;
}

void TX11SelectionReader::CheckDeadline(TSelectionClock::time_point ANow) {
  if (FStage == TStage::Idle || ANow < FDeadline) return;
  // The owner went silent; what it may still write is dropped with the property.
  xcb_delete_property(FContext.Connection, FContext.Window, FContext.Atoms.ReadInto);
  xcb_flush(FContext.Connection);
  if (FTries < kReadTries) {
    ++FTries;
    Restart();
    return;
  }
  // Never the text itself: only that it did not come.
  std::fprintf(stderr,
               "Clipboard: the program that owns CLIPBOARD did not answer %d requests; "
               "its text was not read\n",
               kReadTries);
  FBytes.clear();
  FStage = TStage::Idle;
  Finish(false);
}

}  // namespace qv
