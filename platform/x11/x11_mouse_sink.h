#pragma once
// Mouse events into the real desktop through XTest: a motion to the given pixel and, for a
// press or release, one button event, delivered before the call returns. The screen's size
// is kept and renewed when the server reports a change of screen or monitors, instead of
// being asked at every event.

#include <cstdint>

#include "platform/mouse_sink.h"
#include "platform/x11/x11_display.h"

namespace qv {

class TX11MouseSink : public IMouseSink {
 public:
  // Raises EPlatformError when the display cannot be opened or lacks XTest.
  explicit TX11MouseSink(const char* ADisplayName = nullptr);
  TX11MouseSink(const TX11MouseSink&) = delete;
  TX11MouseSink& operator=(const TX11MouseSink&) = delete;

  TPointerGeometry PointerGeometry() override;
  void MouseEvent(int32_t AX, int32_t AY, TMouseButton AButton, bool APress) override;

 private:
  // True when the server reported a change of the screen or its monitors since the last
  // call (the reports are read without waiting).
  bool ScreenChanged();
  TPointerGeometry AskGeometry();

  TX11Display FDisplay;
  bool FHasRandr = false;
  int FRandrEventBase = 0;
  bool FGeometryKnown = false;
  TPointerGeometry FGeometry;
};

}  // namespace qv
