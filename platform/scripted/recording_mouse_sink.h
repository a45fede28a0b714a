#pragma once
// A mouse sink that keeps every event it is given, for tests of the injection arithmetic.

#include <vector>

#include "platform/mouse_sink.h"

namespace qv {

class TRecordingMouseSink : public IMouseSink {
 public:
  struct TEvent {
    uint32_t Flags;
    int32_t Dx;
    int32_t Dy;
    bool operator==(const TEvent&) const = default;
  };

  explicit TRecordingMouseSink(int32_t AWidth = 1920, int32_t AHeight = 1080)
      : FWidth(AWidth), FHeight(AHeight) {}

  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy) override {
    FEvents.push_back({flags, dx, dy});
  }
  void VirtualScreenSize(int32_t& width, int32_t& height) override {
    width = FWidth;
    height = FHeight;
  }

  void SetVirtualScreenSize(int32_t AWidth, int32_t AHeight) {
    FWidth = AWidth;
    FHeight = AHeight;
  }
  const std::vector<TEvent>& Events() const { return FEvents; }
  void Clear() { FEvents.clear(); }

 private:
  int32_t FWidth;
  int32_t FHeight;
  std::vector<TEvent> FEvents;
};

}  // namespace qv
