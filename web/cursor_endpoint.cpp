#include "web/cursor_endpoint.h"

#include <string>

#include "platform/text/base64.h"
#include "capture/cursor_png.h"

namespace qv {

THttpAnswer ServeCursor(ICursorSource& ASource) {
  THttpAnswer answer;
  answer.ContentType = "application/json";
  answer.ExtraHeaders = kNoCacheLines;
  const std::optional<TCursorImage> image = ASource.Image();
  if (!image) {
    answer.Body = "{\"serial\":0}";
    return answer;
  }
  std::string& body = answer.Body;
  body = "{\"serial\":" + std::to_string(image->Serial) + ",\"x\":" + std::to_string(image->HotX) +
         ",\"y\":" + std::to_string(image->HotY) + ",\"width\":" + std::to_string(image->Width) +
         ",\"height\":" + std::to_string(image->Height) + ",\"img\":\"";
  if (image->Width > 0 && image->Height > 0 && !CursorHidden(*image)) {
    body += "data:image/png;base64,";
    AppendBase64(body, CursorPng(*image));
  }
  body += "\"}";
  return answer;
}

}  // namespace qv
