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
    TWindowId Handle;
    TRect ScreenRect;
    TRectArray ClipRects;
  };

  explicit TScriptedDesktop(const TRect& AVirtualScreen = TRect{0, 0, 1920, 1080})
      : FVirtualScreen(AVirtualScreen) {}

  // A new visible window on top of the stack, white inside.
  TWindowId AddWindow(const TRect& ARect, const std::string& AClassName = "TestWindow",
                      uint32_t APid = 100);
  void Fill(TWindowId AHandle, const TRect& ARect, uint32_t AColour);  // 0xXXRRGGBB, window coords
  void SetPixel(TWindowId AHandle, int32_t AX, int32_t AY, uint32_t AColour);
  TBitmap& Pixels(TWindowId AHandle);
  // Where the window is on the screen, as the next enumeration reports it.
  TRect WindowRect(TWindowId AHandle) { return Find(AHandle).Info.Rect; }
  void Move(TWindowId AHandle, int32_t ALeft, int32_t ATop);
  // New size; the window's pixels keep their top-left part, new ones are white.
  void Resize(TWindowId AHandle, int32_t AWidth, int32_t AHeight);
  void Raise(TWindowId AHandle);
  void Lower(TWindowId AHandle);
  void SetVisible(TWindowId AHandle, bool AVisible);
  void SetIconic(TWindowId AHandle, bool AIconic);
  void SetClassName(TWindowId AHandle, const std::string& AClassName);
  void Close(TWindowId AHandle);
  void SetForeground(TWindowId AForeground) { FForeground = AForeground; }
  void SetVirtualScreen(const TRect& ARect) { FVirtualScreen = ARect; }
  // The desktop's list of classes never mirrored (none unless set).
  void SetIgnoredWindowClasses(std::string AList) { FIgnoredClasses = std::move(AList); }
  std::string_view IgnoredWindowClasses() const override { return FIgnoredClasses; }
  // Copies of this window fail (return false) while the window goes on existing.
  void SetCopyFails(TWindowId AHandle, bool AFails);
  // Runs once, right after the next enumeration has been taken: a window that closes or
  // is minimised between enumeration and capture.
  void AfterNextEnumeration(std::function<void()> AAction) { FAfterEnum = std::move(AAction); }
  // Every CopyWindow call, oldest first.
  const std::vector<TCopyCall>& CopyCalls() const { return FCopyCalls; }
  void ClearCopyCalls() { FCopyCalls.clear(); }

  std::vector<TTopWindow> EnumTopWindows() override;
  TWindowState GetWindowState(TWindowId h) override;
  TWindowId GetForegroundWindow() override { return FForeground; }
  TRect GetVirtualScreen() override { return FVirtualScreen; }
  bool CopyWindow(TWindowId h, const TRect& screenRect, TBitmap& dest,
                  const TRegion& clip) override;

 private:
  struct TWindow {
    TTopWindow Info;
    TBitmap Pixels;
    bool CopyFails = false;
  };
  TWindow& Find(TWindowId AHandle);

  TRect FVirtualScreen;
  std::map<TWindowId, TWindow> FWindows;
  std::vector<TWindowId> FStack;  // top first
  TWindowId FNextHandle = 0x1001;
  TWindowId FForeground = 0;
  std::function<void()> FAfterEnum;
  std::vector<TCopyCall> FCopyCalls;
  std::string FIgnoredClasses;
};

}  // namespace qv
