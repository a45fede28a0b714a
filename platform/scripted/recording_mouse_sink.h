#pragma once
// A mouse sink that keeps every event it is given, for tests of the injection arithmetic.

#include <vector>

#include "platform/mouse_sink.h"

namespace qv {

class TRecordingMouseSink : public IMouseSink {
 public:
  struct TEvent {
    int32_t X;
    int32_t Y;
    TMouseButton Button;
    bool Press;
    bool operator==(const TEvent&) const = default;
  };

  // A virtual screen of AWidth x AHeight.
  explicit TRecordingMouseSink(int32_t AWidth = 1920, int32_t AHeight = 1080) {
    SetVirtualScreenSize(AWidth, AHeight);
  }

  TPointerGeometry PointerGeometry() override { return FGeometry; }
  void MouseEvent(int32_t AX, int32_t AY, TMouseButton AButton, bool APress) override {
    FEvents.push_back({AX, AY, AButton, APress});
  }

  void SetVirtualScreenSize(int32_t AWidth, int32_t AHeight) { FGeometry = {AWidth, AHeight}; }
  void SetGeometry(const TPointerGeometry& AGeometry) { FGeometry = AGeometry; }
  const std::vector<TEvent>& Events() const { return FEvents; }
  void Clear() { FEvents.clear(); }

 private:
  TPointerGeometry FGeometry;
  std::vector<TEvent> FEvents;
};

}  // namespace qv
