#pragma once
// A desktop whose windows carry handles the test chooses (the frame document prints them),
// white inside, so captures make no parts and a test places exactly the parts it wants.

#include <algorithm>
#include <vector>

#include "platform/desktop.h"

namespace qv {

class TFixedDesktop : public IDesktop {
 public:
  // A new window on top of the stack.
  void Add(TWindowId AHandle, const TRect& ARect, uint32_t APid = 100) {
    FWindows.insert(FWindows.begin(), TTopWindow{AHandle, APid, true, false, ARect, "Fixed"});
  }
  void Close(TWindowId AHandle) {
    std::erase_if(FWindows, [&](const TTopWindow& w) { return w.Handle == AHandle; });
  }

  std::vector<TTopWindow> EnumTopWindows() override { return FWindows; }
  TWindowState GetWindowState(TWindowId h) override {
    for (const TTopWindow& w : FWindows) {
      if (w.Handle == h) return {true, w.Visible, w.Iconic};
    }
    return {};
  }
  TWindowId GetForegroundWindow() override { return 0; }
  TRect GetVirtualScreen() override { return TRect{0, 0, 1920, 1080}; }
  // Every window is white inside, like the blank reference.
  bool CopyWindow(TWindowId, const TRect&, TBitmap& dest, const TRegion& clip) override {
    for (const TRect& r : clip.Rects()) dest.FillWhite(r);
    return true;
  }

 private:
  std::vector<TTopWindow> FWindows;  // top first
};

}  // namespace qv
