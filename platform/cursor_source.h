#pragma once
// The desktop's pointer shape, for desktops that can tell (an optional companion of
// IDesktop). Each shape the desktop shows has a serial number, so that a viewer fetches a
// shape only when the number it was told changed.

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

struct TCursorImage {
  uint32_t Serial = 0;
  int32_t Width = 0, Height = 0;
  int32_t HotX = 0, HotY = 0;  // the pixel that points, from the top-left corner
  // Width x Height pixels, rows top first: 0xAARRGGBB with the colour premultiplied by
  // alpha, as X gives it.
  std::vector<uint32_t> Argb;
};

class ICursorSource {
 public:
  virtual ~ICursorSource() = default;
  // The serial of the shape shown now, as far as the reports that have arrived tell; it
  // costs no round trip. 0 before the first shape is known.
  virtual uint32_t Serial() = 0;
  // The shape shown now; none when it cannot be read.
  virtual std::optional<TCursorImage> Image() = 0;
};

}  // namespace qv
