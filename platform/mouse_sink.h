#pragma once
// Delivery of one synthetic mouse event, taking its arguments as the Win32 mouse_event call
// does: flags and a point normalised to 0..65535 on each axis.

#include <cstdint>

namespace qv {

constexpr uint32_t MOUSEEVENTF_MOVE = 0x0001;
constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr uint32_t MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr uint32_t MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;

class IMouseSink {
 public:
  virtual ~IMouseSink() = default;
  virtual void MouseEvent(uint32_t flags, int32_t dx, int32_t dy) = 0;
  // The virtual screen's width and height in pixels, read at every call.
  virtual void VirtualScreenSize(int32_t& width, int32_t& height) = 0;
};

}  // namespace qv
