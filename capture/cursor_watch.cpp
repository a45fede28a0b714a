#include "capture/cursor_watch.h"

namespace qv {

bool TCursorWatch::TakeChange() {
  if (!FSource) return false;
  const uint32_t serial = FSource->Serial();
  if (serial == FSeen) return false;
  FSeen = serial;
  return true;
}

void TCursorWatch::AppendTo(std::string& ADocument) const {
  if (!FSource) return;
  ADocument += ",\"cursor\":";
  ADocument += std::to_string(FSource->Serial());
}

}  // namespace qv
