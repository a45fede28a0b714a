#pragma once
// The mirrors of the top-level windows, reconciled with each enumeration of the desktop:
// which windows are mirrored, their bounds, stacking order and visible regions.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/win.h"
#include "capture/window_mirror.h"
#include "platform/desktop.h"
#include "platform/rect.h"

namespace qv {

class TMirrorList {
 public:
  using TMirrors = std::vector<std::unique_ptr<TWindowMirror>>;

  // Enumerates ADesktop's windows and reconciles the mirrors with them: new windows get a
  // mirror, every mirror gets its bounds, stacking index and visible region.
  void UpdateWindowList(IDesktop& ADesktop);
  // Drops the mirrors whose windows are gone, hidden or minimised.
  void RemoveInactiveMirrors(IDesktop& ADesktop);

  // Bottom of the stack first, top-most last.
  TMirrors& Mirrors() { return FMirrors; }
  const TMirrors& Mirrors() const { return FMirrors; }
  // The desktop rectangle of the latest enumeration.
  const TRect& DesktopRect() const { return FDesktopRect; }
  // The latest enumeration found windows moved, resized, restacked, new or gone.
  bool LayoutChanged() const { return FLayoutChanged; }

  // Order of the mirror list: ascending stacking index.
  static int Compare(const TWindowMirror& Left, const TWindowMirror& Right);
  // True for the classes of drop shadows and dimming layers, which are never mirrored: those
  // of the desktop's list (IDesktop::IgnoredWindowClasses). The rule: AClassName followed by
  // ";" occurs in the list.
  static bool IsIgnoredWindowClass(const std::string& AClassName, std::string_view AIgnoredClasses);

 private:
  void EnumTopWindows(IDesktop& ADesktop, std::vector<TWin>& AList);
  // Appends AWindow to AList when it is to be mirrored.
  static void EnumWindowsProc(const TTopWindow& AWindow, const TRect& ADesktopRect,
                              std::string_view AIgnoredClasses, std::vector<TWin>& AList);
  static std::string GetWindowClassName(const TTopWindow& AWindow);
  TWindowMirror* FindMirror(TWindowId AHandle) const;

  TMirrors FMirrors;
  TRect FDesktopRect;
  // The windows of the latest enumeration, top first. A pass whose windows moved, resized,
  // restacked, appeared or went away reports a change even without image parts: otherwise
  // the browsers would keep drawing the old layout until some pixel changed.
  std::vector<std::pair<TWindowId, TRect>> FLastLayout;
  bool FLayoutChanged = false;
};

}  // namespace qv
