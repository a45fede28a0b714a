#pragma once
// One image waiting in the image cache until a browser fetches it through /img.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qv {

class TCacheItem {
 public:
  // Copies AImageStream (the item keeps its own bytes; the caller keeps its stream) and stamps
  // the item with AClock's current time.
  TCacheItem(const std::string& AID, std::string_view AImageStream, const std::string& AImageType,
             const IClock& AClock);

  const std::string& ID() const { return FID; }
  const std::string& ImageType() const { return FImageType; }
  TDateTime Added() const { return FAdded; }

  // Hands the image over to the caller; afterwards the item holds no stream.
  std::unique_ptr<std::string> GetStream();
  // The image bytes while the item still owns them, else empty.
  std::string_view Bytes() const;
  // Bytes the item holds, for the cache's size bound.
  size_t Size() const;

  // ADirectory (ending in "/") followed by "<id>.<type>".
  std::string DebugFileName(const std::string& ADirectory) const;

 private:
  std::unique_ptr<std::string> FImageStream;
  std::string FImageType;
  TDateTime FAdded;
  std::string FID;
};

}  // namespace qv
