#include "capture/process_filter.h"

#include <algorithm>

namespace qv {

bool TProcessFilter::HasProcessId(int32_t APid) const {
  if (FProcessIds.empty()) return true;
  return std::any_of(FProcessIds.begin(), FProcessIds.end(),
                     [APid](int32_t p) { return p == APid || p == 0; });
}

void TProcessFilter::AddProcessId(int32_t APid) {
  if (!FProcessIds.empty() && HasProcessId(APid)) return;
  FProcessIds.push_back(APid);
}

void TProcessFilter::DelProcessId(int32_t APid) {
  auto it = std::find(FProcessIds.begin(), FProcessIds.end(), APid);
  if (it != FProcessIds.end()) FProcessIds.erase(it);
}

}  // namespace qv
