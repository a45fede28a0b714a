#include "tests/support/root_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qv::test {
namespace {

int MaskShift(unsigned long AMask) {
  int s = 0;
  while (AMask && !(AMask & 1)) {
    AMask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

TScreenPixels GrabRootPixels(const std::string& ADisplay, int AX, int AY, int AWidth, int AHeight) {
  Display* dpy = XOpenDisplay(ADisplay.c_str());
  if (!dpy) throw std::runtime_error("GrabRootPixels: cannot open display " + ADisplay);
  int screen = DefaultScreen(dpy);
  if (AX < 0 || AY < 0 || AWidth <= 0 || AHeight <= 0 || AX + AWidth > DisplayWidth(dpy, screen) ||
      AY + AHeight > DisplayHeight(dpy, screen)) {
    XCloseDisplay(dpy);
    throw std::runtime_error("GrabRootPixels: rectangle leaves the screen");
  }
  XImage* img =
      XGetImage(dpy, RootWindow(dpy, screen), AX, AY, AWidth, AHeight, AllPlanes, ZPixmap);
  if (!img) {
    XCloseDisplay(dpy);
    throw std::runtime_error("GrabRootPixels: XGetImage failed");
  }
  TScreenPixels out;
  out.Width = AWidth;
  out.Height = AHeight;
  out.Pixels.resize(static_cast<size_t>(AWidth) * AHeight);
  Visual* v = DefaultVisual(dpy, screen);
  int rs = MaskShift(v->red_mask), gs = MaskShift(v->green_mask), bs = MaskShift(v->blue_mask);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      // XGetPixel masks the value to the depth; the raw 32-bit value keeps the fourth byte.
      unsigned long p = XGetPixel(img, x, y);
      if (img->bits_per_pixel == 32) {
        uint32_t raw;
        std::memcpy(&raw, img->data + static_cast<size_t>(y) * img->bytes_per_line + x * 4, 4);
        if (img->byte_order == MSBFirst) raw = __builtin_bswap32(raw);
        if (raw & ~(v->red_mask | v->green_mask | v->blue_mask)) ++out.PadBitsSet;
      }
      uint32_t r = (p & v->red_mask) >> rs, g = (p & v->green_mask) >> gs,
               b = (p & v->blue_mask) >> bs;
      out.Pixels[static_cast<size_t>(y) * AWidth + x] = (r << 16) | (g << 8) | b;
    }
  XDestroyImage(img);
  XCloseDisplay(dpy);
  return out;
}

bool WaitForStillScreen(const std::string& ADisplay, int AWidth, int AHeight) {
  TScreenPixels last = GrabRootPixels(ADisplay, 0, 0, AWidth, AHeight);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    TScreenPixels now = GrabRootPixels(ADisplay, 0, 0, AWidth, AHeight);
    if (now.Pixels == last.Pixels) return true;
    last = std::move(now);
  }
  return false;
}

}  // namespace qv::test
