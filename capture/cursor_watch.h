#pragma once
// What the frame documents tell of the pointer's shape: the serial of the shape shown now,
// so that a page fetches the shape (from /cursor) when it differs from the one it has. A
// change of shape alone is news: the waiting /json is answered.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/cursor_source.h"

namespace qv {

class TCursorWatch {
 public:
  explicit TCursorWatch(ICursorSource* ASource) : FSource(ASource) {}
  // True once for every new shape: the pass that finds it reports it, and the document
  // that the pass's report brings tells it.
  bool TakeChange();
  // Appends ,"cursor":SERIAL to a document's outer object; nothing without a source.
  void AppendTo(std::string& ADocument) const;

 private:
  ICursorSource* FSource;
  std::optional<uint32_t> FSeen;
};

}  // namespace qv
