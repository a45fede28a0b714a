#pragma once
// The X server's own pixels of a root rectangle, for comparing captures with the screen.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct TScreenPixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, row by row from the top
  // Pixels whose stored value has bits outside the colour masks (the fourth byte of a 32-bit
  // pixel, which anti-aliased drawing leaves set).
  int PadBitsSet = 0;
  uint32_t At(int AX, int AY) const { return Pixels[static_cast<size_t>(AY) * Width + AX]; }
};

// Reads the rectangle with XGetImage on a connection of its own; throws std::runtime_error
// when the display cannot be opened or the rectangle leaves the screen.
TScreenPixels GrabRootPixels(const std::string& ADisplay, int AX, int AY, int AWidth, int AHeight);

// Waits until two reads of the AWidth x AHeight screen 30 ms apart agree (a window manager
// draws its frames on its own time, so a capture made before that does not match a read
// of the screen after it); false when it still changes after three seconds.
bool WaitForStillScreen(const std::string& ADisplay, int AWidth, int AHeight);

}  // namespace qv::test
