#pragma once
// A key sink that keeps every call it is given, for tests of the key and wheel decisions.

#include <string>
#include <vector>

#include "platform/key_sink.h"

namespace qv {

class TRecordingKeySink : public IKeySink {
 public:
  struct TEvent {
    enum TKind { Press, Release, Wheel } Kind;
    std::string KeyId;       // Press, Release
    uint32_t Keysym = 0;     // Press
    bool Character = false;  // Press
    uint32_t Button = 0;     // Wheel
    uint32_t Clicks = 0;     // Wheel
    bool operator==(const TEvent&) const = default;
  };

  void PressKey(const std::string& AKeyId, uint32_t AKeysym, bool ACharacter) override {
    FEvents.push_back({TEvent::Press, AKeyId, AKeysym, ACharacter, 0, 0});
  }
  void ReleaseKey(const std::string& AKeyId) override {
    FEvents.push_back({TEvent::Release, AKeyId, 0, false, 0, 0});
  }
  void WheelClicks(uint32_t AButton, uint32_t AClicks) override {
    FEvents.push_back({TEvent::Wheel, {}, 0, false, AButton, AClicks});
  }

  const std::vector<TEvent>& Events() const { return FEvents; }
  void Clear() { FEvents.clear(); }

 private:
  std::vector<TEvent> FEvents;
};

}  // namespace qv
