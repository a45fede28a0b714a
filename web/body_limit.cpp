#include "web/body_limit.h"

#include "web/ascii_text.h"
#include "web/server_settings.h"

namespace qv {

uint64_t BodyLimit(std::string_view AMethod, std::string_view ATarget) {
  const std::string_view path = ATarget.substr(0, ATarget.find('?'));
  if (SameTextAscii(AMethod, "POST") && SameTextAscii(path, "/clipboard"))
    return kMaxClipboardBodyBytes;
  return kMaxBodyBytes;
}

}  // namespace qv
