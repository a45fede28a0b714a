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

  // A folder that never exists, so no Debug folder is ever emptied.
  static constexpr const char* kProgramDir = "/nonexistent-quorvel-test-dir/";

  TWindowMirror* Mirror(HWND AHandle) const {
    for (const auto& m : FManager.WinList())
      if (m->Handle() == AHandle) return m.get();
    return nullptr;
  }
  TRectArray PartRects(HWND AHandle) const {
    TRectArray rects;
    if (TWindowMirror* m = Mirror(AHandle))
      for (const auto& p : m->DiffStreamList()) rects.push_back(p->Rect());
    return rects;
  }
  size_t CopiesOf(HWND AHandle) const {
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
  TMirrorManager FManager{FDesktop, FClock, kProgramDir};
};

}  // namespace qv::test
