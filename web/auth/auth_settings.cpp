#include "web/auth/auth_settings.h"

namespace qv {

void TAuthSnapshot::Set(TAuthSettings ASettings) {
  std::lock_guard<std::mutex> lock(FLock);
  FSettings = std::move(ASettings);
}

TAuthSettings TAuthSnapshot::Get() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FSettings;
}

}  // namespace qv
