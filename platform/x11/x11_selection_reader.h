#pragma once
// Reads the text of CLIPBOARD from the program that owns it: UTF8_STRING, else STRING, in
// one piece or incrementally (INCR), at most kClipboardMaxBytes kept. One read at a time;
// a new owner that comes during a read is read right after it, and the text of the
// overtaken read is dropped. An owner that stays silent is asked again, kReadTries times in
// all: one that is busy handing its text to another program may let a request go unanswered.

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/x11/x11_selection_context.h"

namespace qv {

class TX11SelectionReader {
 public:
  using TDone = std::function<void(TClipboardText AText)>;
  static constexpr int kReadTries = 3;

  TX11SelectionReader(const TX11SelectionContext& AContext, TDone ADone);

  // Another program took CLIPBOARD at ATime (its selection time).
  void OwnerChanged(xcb_timestamp_t ATime);
  void OnSelectionNotify(const xcb_selection_notify_event_t& AEvent);
  void OnPropertyNotify(const xcb_property_notify_event_t& AEvent);
  // When the owner must have answered by; none while nothing is read.
  std::optional<TSelectionClock::time_point> Deadline() const;
  void CheckDeadline(TSelectionClock::time_point ANow);

 private:
  enum class TStage { Idle, Converting, Incremental };

  // Asks the owner from the start: UTF8_STRING first.
  void Restart();
  void Convert(xcb_atom_t ATarget);
  // Takes what the owner wrote into the property (and deletes it); false for nothing there.
  bool TakeProperty(bool AFirst);
  void Keep(const char* AData, size_t ASize);
  void Finish(bool AGotText);

  const TX11SelectionContext& FContext;
  TDone FDone;
  TStage FStage = TStage::Idle;
  xcb_timestamp_t FTime = XCB_CURRENT_TIME;
  xcb_atom_t FTarget = XCB_NONE;
  xcb_atom_t FType = XCB_NONE;           // the type the owner gave its text
  std::optional<xcb_timestamp_t> FNext;  // an owner that came during the read
  std::string FBytes;
  size_t FSize = 0;
  int FTries = 0;  // requests made for the read now open
  TSelectionClock::time_point FDeadline;
};

}  // namespace qv
