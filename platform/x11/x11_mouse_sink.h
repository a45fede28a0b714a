#pragma once
// Mouse events into the real desktop through XTest: the normalised 0..65535 point lands on
// the whole screen (every monitor), as a motion and, for a press or release, one button
// event, delivered before the call returns.

#include <cstdint>

#include "platform/mouse_sink.h"

typedef struct _XDisplay Display;

namespace qv {

// Pixel n of a monitor ASize pixels wide for the normalised coordinate ANormalised: the
// mapping that brings every pixel scaled by the injector back to itself.
int32_t NormalisedToPixel(int32_t ANormalised, int32_t ASize);

class TX11MouseSink : public IMouseSink {
 public:
  // Raises EPlatformError when the display cannot be opened or lacks XTest.
  explicit TX11MouseSink(const char* ADisplayName = nullptr);
  ~TX11MouseSink() override;
  TX11MouseSink(const TX11MouseSink&) = delete;
  TX11MouseSink& operator=(const TX11MouseSink&) = delete;

  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy) override;
  void VirtualScreenSize(int32_t& width, int32_t& height) override;

 private:
  Display* FDisplay = nullptr;
};

}  // namespace qv
