#pragma once
// An in-memory desktop for tests: windows with their own pixels, a stacking order, states,
// class names, process ids, a layered flag and a foreground window, scripted by the test.
// Copying a window reads its own pixels, so what covers it on screen never matters; the
// region passed in alone decides which pixels are written. Where the copied rectangle
// reaches past the window's own pixels (stale bounds), the white desktop shows.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace qv {

class TScriptedDesktop : public IDesktop {
 public:
  struct TCopyCall {
    HWND Handle;
    TRect ScreenRect;
    TRectArray ClipRects;
    bool CaptureBlt;
  };

  explicit TScriptedDesktop(const TRect& AVirtualScreen = TRect{0, 0, 1920, 1080})
      : FVirtualScreen(AVirtualScreen) {}

  // A new visible window on top of the stack, white inside.
  HWND AddWindow(const TRect& ARect, const std::string& AClassName = "TestWindow",
                 uint32_t APid = 100);
  void Fill(HWND AHandle, const TRect& ARect, uint32_t AColour);  // 0xXXRRGGBB, window coords
  void SetPixel(HWND AHandle, int32_t AX, int32_t AY, uint32_t AColour);
  TBitmap& Pixels(HWND AHandle);
  void Move(HWND AHandle, int32_t ALeft, int32_t ATop);
  // New size; the window's pixels keep their top-left part, new ones are white.
  void Resize(HWND AHandle, int32_t AWidth, int32_t AHeight);
  void Raise(HWND AHandle);
  void Lower(HWND AHandle);
  void SetVisible(HWND AHandle, bool AVisible);
  void SetIconic(HWND AHandle, bool AIconic);
  void SetLayered(HWND AHandle, bool ALayered);
  void SetClassName(HWND AHandle, const std::string& AClassName);
  void Close(HWND AHandle);
  void SetForeground(HWND AForeground) { FForeground = AForeground; }
  void SetVirtualScreen(const TRect& ARect) { FVirtualScreen = ARect; }
  // Copies of this window fail (return false) while the window goes on existing.
  void SetCopyFails(HWND AHandle, bool AFails);
  // Runs once, right after the next enumeration has been taken: a window that closes or
  // is minimised between enumeration and capture.
  void AfterNextEnumeration(std::function<void()> AAction) { FAfterEnum = std::move(AAction); }
  // Every CopyWindow call, oldest first.
  const std::vector<TCopyCall>& CopyCalls() const { return FCopyCalls; }
  void ClearCopyCalls() { FCopyCalls.clear(); }

  std::vector<TTopWindow> EnumTopWindows() override;
  TWindowState GetWindowState(HWND h) override;
  bool IsLayered(HWND h) override;
  HWND GetForegroundWindow() override { return FForeground; }
  TRect GetVirtualScreen() override { return FVirtualScreen; }
  bool CopyWindow(HWND h, const TRect& screenRect, TBitmap& dest, const TRegion& clip,
                  bool captureBlt) override;

 private:
  struct TWindow {
    TTopWindow Info;
    TBitmap Pixels;
    bool Layered = false;
    bool CopyFails = false;
  };
  TWindow& Find(HWND AHandle);

  TRect FVirtualScreen;
  std::map<HWND, TWindow> FWindows;
  std::vector<HWND> FStack;  // top first
  HWND FNextHandle = 0x1001;
  HWND FForeground = 0;
  std::function<void()> FAfterEnum;
  std::vector<TCopyCall> FCopyCalls;
};

}  // namespace qv
