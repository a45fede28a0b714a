#include "capture/cache_item.h"

namespace qv {

TCacheItem::TCacheItem(const std::string& AID, std::string_view AImageStream,
                       const std::string& AImageType, const IClock& AClock)
    : FImageStream(std::make_unique<std::string>(AImageStream)),
      FImageType(AImageType),
      FAdded(AClock.Now()),
      FID(AID) {}

std::unique_ptr<std::string> TCacheItem::GetStream() {
  return std::move(FImageStream);
}

std::string_view TCacheItem::Bytes() const {
  if (!FImageStream) return {};
  return *FImageStream;
}

size_t TCacheItem::Size() const {
  return FImageStream ? FImageStream->size() : 0;
}

std::string TCacheItem::DebugFileName(const std::string& ADirectory) const {
  return ADirectory + FID + "." + FImageType;
}

}  // namespace qv
