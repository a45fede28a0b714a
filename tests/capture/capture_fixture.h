#pragma once
// A mirror manager over a scripted desktop with a manual clock.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/mirror_manager.h"
#include "platform/scripted/scripted_desktop.h"
#include "rect_print.h"

namespace qv::test {

constexpr uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;

class CaptureFixture : public ::testing::Test {
 protected:
  explicit CaptureFixture(const TRect& AScreen = TRect{0, 0, 800, 600}) : FDesktop(AScreen) {}

  TWindowMirror* Mirror(TWindowId AHandle) const {
    for (const auto& m : FManager.WinList())
      if (m->Handle() == AHandle) return m.get();
    return nullptr;
  }
  TRectArray PartRects(TWindowId AHandle) const {
    TRectArray rects;
    if (TWindowMirror* m = Mirror(AHandle))
      for (const auto& p : m->DiffStreamList()) rects.push_back(p->Rect());
    return rects;
  }
  // The window still exists, is visible and is not minimised.
  bool Active(TWindowId AHandle) { return TWindowMirror::Active(FDesktop.GetWindowState(AHandle)); }
  // One capture of a single mirror, as a pass makes it.
  bool CaptureMirror(TWindowMirror& AMirror, bool AReset) {
    const TPassContext context{FDesktop,
                               FClock,
                               FManager.DesktopRect(),
                               FManager.Options().PartSettings(),
                               FManager.EncodePool(),
                               FManager.PartMemo(),
                               true,
                               true};
    auto pending =
        AMirror.PrepareCapture(context, AReset, FDesktop.GetWindowState(AMirror.Handle()));
    return AMirror.ApplyCapture(*pending);
  }
  // Whether the latest full pass (one that reached the top-most mirror without stopping) lies
  // less than a second back, told by the rule that depends on it: a pass that finds the
  // foreground window AForeground changed stops there, and ABelow, a window below it changed
  // too, is not read. Changes both windows.
  bool StopsAtForeground(TWindowId AForeground, TWindowId ABelow) {
    FDesktop.SetForeground(AForeground);
    for (TWindowId h : {AForeground, ABelow}) {
      FDesktop.Fill(h, {0, 0, 2, 2}, FProbeColour++);
      // From the desktop: a window the manager has not mirrored yet has no bounds of its own.
      const TRect b = FDesktop.WindowRect(h);
      Drawn({b.Left, b.Top, b.Left + 2, b.Top + 2});
    }
    FDesktop.ClearCopyCalls();
    FManager.Capture(false);
    return CopiesOf(ABelow) == 0;
  }
  // Drawing at AScreenRect, for fixtures whose manager tracks drawing.
  virtual void Drawn(const TRect& AScreenRect) { (void)AScreenRect; }

  size_t CopiesOf(TWindowId AHandle) const {
    size_t n = 0;
    for (const auto& c : FDesktop.CopyCalls()) n += c.Handle == AHandle;
    return n;
  }
  static uint32_t Pixel(const TBitmap& b, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, b.ScanLine(y) + 4 * x, 4);
    return v;
  }

  TScriptedDesktop FDesktop;
  TManualClock FClock;
  TMirrorManager FManager{FDesktop, FClock};
  uint32_t FProbeColour = 0x00102030;
};

}  // namespace qv::test
