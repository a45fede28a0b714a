#include "platform/scripted/scripted_desktop.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace qv {

TWindowId TScriptedDesktop::AddWindow(const TRect& ARect, const std::string& AClassName,
                                      uint32_t APid) {
  TWindowId h = FNextHandle++;
  TWindow w;
  w.Info.Handle = h;
  w.Info.Pid = APid;
  w.Info.Visible = true;
  w.Info.Rect = ARect;
  w.Info.ClassName = AClassName;
  w.Pixels = TBitmap(std::max(ARect.Width(), 0), std::max(ARect.Height(), 0));
  FWindows.emplace(h, std::move(w));
  FStack.insert(FStack.begin(), h);
  return h;
}

TScriptedDesktop::TWindow& TScriptedDesktop::Find(TWindowId AHandle) {
  auto it = FWindows.find(AHandle);
  if (it == FWindows.end()) throw EPlatformError("No such test window");
  return it->second;
}

void TScriptedDesktop::Fill(TWindowId AHandle, const TRect& ARect, uint32_t AColour) {
  TBitmap& p = Find(AHandle).Pixels;
  TRect r = IntersectRect(ARect, TRect{0, 0, p.Width(), p.Height()});
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) std::memcpy(p.ScanLine(y) + 4 * x, &AColour, 4);
}

void TScriptedDesktop::SetPixel(TWindowId AHandle, int32_t AX, int32_t AY, uint32_t AColour) {
  Fill(AHandle, TRect{AX, AY, AX + 1, AY + 1}, AColour);
}

TBitmap& TScriptedDesktop::Pixels(TWindowId AHandle) {
  return Find(AHandle).Pixels;
}

void TScriptedDesktop::Move(TWindowId AHandle, int32_t ALeft, int32_t ATop) {
  TRect& r = Find(AHandle).Info.Rect;
  r = TRect{ALeft, ATop, ALeft + r.Width(), ATop + r.Height()};
}

void TScriptedDesktop::Resize(TWindowId AHandle, int32_t AWidth, int32_t AHeight) {
  TWindow& w = Find(AHandle);
  w.Info.Rect.Right = w.Info.Rect.Left + AWidth;
  w.Info.Rect.Bottom = w.Info.Rect.Top + AHeight;
  w.Pixels.SetSize(AWidth, AHeight);
}

void TScriptedDesktop::Raise(TWindowId AHandle) {
  Find(AHandle);
  FStack.erase(std::find(FStack.begin(), FStack.end(), AHandle));
  FStack.insert(FStack.begin(), AHandle);
}

void TScriptedDesktop::Lower(TWindowId AHandle) {
  Find(AHandle);
  FStack.erase(std::find(FStack.begin(), FStack.end(), AHandle));
  FStack.push_back(AHandle);
}

void TScriptedDesktop::SetVisible(TWindowId AHandle, bool AVisible) {
  Find(AHandle).Info.Visible = AVisible;
}

void TScriptedDesktop::SetIconic(TWindowId AHandle, bool AIconic) {
  Find(AHandle).Info.Iconic = AIconic;
}

void TScriptedDesktop::SetClassName(TWindowId AHandle, const std::string& AClassName) {
  Find(AHandle).Info.ClassName = AClassName;
}

void TScriptedDesktop::Close(TWindowId AHandle) {
  Find(AHandle);
  FWindows.erase(AHandle);
  FStack.erase(std::find(FStack.begin(), FStack.end(), AHandle));
  if (FForeground == AHandle) FForeground = 0;
}

void TScriptedDesktop::SetCopyFails(TWindowId AHandle, bool AFails) {
  Find(AHandle).CopyFails = AFails;
}

std::vector<TTopWindow> TScriptedDesktop::EnumTopWindows() {
  std::vector<TTopWindow> result;
  result.reserve(FStack.size());
  for (TWindowId h : FStack) result.push_back(FWindows.at(h).Info);
  if (FAfterEnum) {
    auto action = std::move(FAfterEnum);
    FAfterEnum = nullptr;
    action();
  }
  return result;
}

TWindowState TScriptedDesktop::GetWindowState(TWindowId h) {
  auto it = FWindows.find(h);
  if (it == FWindows.end()) return {};
  return {true, it->second.Info.Visible, it->second.Info.Iconic};
}

bool TScriptedDesktop::CopyWindow(TWindowId h, const TRect& screenRect, TBitmap& dest,
                                  const TRegion& clip) {
  TRectArray clipRects = clip.Rects();
  FCopyCalls.push_back({h, screenRect, clipRects});
  auto it = FWindows.find(h);
  if (it == FWindows.end() || it->second.CopyFails) return false;
  const TWindow& w = it->second;
  // In dest coordinates: what is on the screen, and where the window has pixels of its own.
  // On the screen but outside the window's pixels shows the (white) desktop behind it.
  const TRect& v = FVirtualScreen;
  const TRect screen{v.Left - screenRect.Left, v.Top - screenRect.Top, v.Right - screenRect.Left,
                     v.Bottom - screenRect.Top};
  const int32_t ox = screenRect.Left - w.Info.Rect.Left, oy = screenRect.Top - w.Info.Rect.Top;
  const TRect own{-ox, -oy, w.Pixels.Width() - ox, w.Pixels.Height() - oy};
  for (const TRect& c : clipRects) {
    const TRect a = IntersectRect(IntersectRect(c, screen), {0, 0, dest.Width(), dest.Height()});
    TRegion behind(a);
    behind.Subtract(own);
    for (const TRect& b : behind.Rects()) dest.FillWhite(b);
    const TRect r = IntersectRect(a, own);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      const uint8_t* s = w.Pixels.ScanLine(y + oy) + 4 * static_cast<size_t>(r.Left + ox);
      uint8_t* d = dest.ScanLine(y) + 4 * static_cast<size_t>(r.Left);
      const size_t bytes = 4 * static_cast<size_t>(r.Width());
      std::memcpy(d, s, bytes);
      for (size_t i = 3; i < bytes; i += 4) d[i] = 0;  // the fourth byte of a capture is 0
    }
  }
  return true;
}

}  // namespace qv
