#pragma once
// One changed rectangle of a window, encoded as a complete image file.

#include <string>

#include "platform/rect.h"

namespace qv {

class TImagePart {
 public:
  TImagePart(const TRect& ARect, std::string AImageType)
      : FRect(ARect), FImageType(std::move(AImageType)) {}

  std::string& Stream() { return FStream; }
  const std::string& Stream() const { return FStream; }
  // In window coordinates; its size is the encoded image's size.
  const TRect& Rect() const { return FRect; }
  // "png", "jpeg" or "bmp": also the subtype of the image's MIME type.
  const std::string& ImageType() const { return FImageType; }

  std::string FStream;  // the encoded file, from its first byte
  TRect FRect;
  std::string FImageType;
};

}  // namespace qv
