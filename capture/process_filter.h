#pragma once
// Which processes' windows are mirrored: an empty filter, or one holding 0, passes every
// process.

#include <cstdint>
#include <vector>

namespace qv {

class TProcessFilter {
 public:
  bool HasProcessId(int32_t APid) const;
  // Adds APid unless the filter already passes it (an empty filter passes every process,
  // so the first id is always added).
  void AddProcessId(int32_t APid);
  // Removes one entry of APid, when there is one.
  void DelProcessId(int32_t APid);

 private:
  std::vector<int32_t> FProcessIds;
};

}  // namespace qv
