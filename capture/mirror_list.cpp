#include "capture/mirror_list.h"

#include <algorithm>

namespace qv {

namespace {

constexpr size_t kMaxClassNameLength = 254;

}  // namespace

void TMirrorList::RemoveInactiveMirrors(IDesktop& ADesktop) {
  for (size_t i = FMirrors.size(); i-- > 0;)
    if (!TWindowMirror::Active(ADesktop.GetWindowState(FMirrors[i]->Handle())))
      FMirrors.erase(FMirrors.begin() + static_cast<ptrdiff_t>(i));
}

int TMirrorList::Compare(const TWindowMirror& Left, const TWindowMirror& Right) {
  if (Left.zIndex() > Right.zIndex()) return 1;
  if (Left.zIndex() < Right.zIndex()) return -1;
  return 0;
}

bool TMirrorList::IsIgnoredWindowClass(const std::string& AClassName,
                                       std::string_view AIgnoredClasses) {
  return AIgnoredClasses.find(AClassName + ";") != std::string_view::npos;
}

std::string TMirrorList::GetWindowClassName(const TTopWindow& AWindow) {
  const std::string& name = AWindow.ClassName;
  if (name.size() <= kMaxClassNameLength) return name;
  // At most 254 bytes, never ending inside a UTF-8 sequence.
  size_t n = kMaxClassNameLength;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

void TMirrorList::EnumTopWindows(IDesktop& ADesktop, std::vector<TWin>& AList) {
  AList.clear();
  FDesktopRect = ADesktop.GetVirtualScreen();
  const std::string_view ignored = ADesktop.IgnoredWindowClasses();
  for (const TTopWindow& w : ADesktop.EnumTopWindows())
    EnumWindowsProc(w, FDesktopRect, ignored, AList);
}

void TMirrorList::EnumWindowsProc(const TTopWindow& AWindow, const TRect& ADesktopRect,
                                  std::string_view AIgnoredClasses, std::vector<TWin>& AList) {
  if (!AWindow.Visible || AWindow.Iconic) return;
  const TRect& r = AWindow.Rect;
  if (IntersectRect(r, ADesktopRect).IsEmpty()) return;
  if (IsIgnoredWindowClass(GetWindowClassName(AWindow), AIgnoredClasses)) return;
  AList.emplace_back(AWindow.Handle, r, AWindow.Pid);
}

TWindowMirror* TMirrorList::FindMirror(TWindowId AHandle) const {
  for (size_t i = FMirrors.size(); i-- > 0;)
    if (FMirrors[i]->Handle() == AHandle) return FMirrors[i].get();
  return nullptr;
}

void TMirrorList::UpdateWindowList(IDesktop& ADesktop) {
  std::vector<TWin> list;
  EnumTopWindows(ADesktop, list);
  std::vector<std::pair<TWindowId, TRect>> layout;
  layout.reserve(list.size());
  for (const TWin& w : list) layout.emplace_back(w.Wnd, w.Rect);
  FLayoutChanged = layout != FLastLayout;
  FLastLayout = std::move(layout);
  const size_t n = list.size();
  for (size_t index = n; index-- > 0;) {
    const TWin& win = list[index];
    TWindowMirror* m = FindMirror(win.Wnd);
    // A region depends on the list alone: an unchanged one gives every mirror made before
    // the same region again, without a pass over the windows above it.
    const bool sameRegion = m != nullptr && !FLayoutChanged && m->Region();
    const bool iconic = ADesktop.GetWindowState(win.Wnd).Iconic;
    if (m != nullptr) {
      m->SetBoundsRect(iconic ? TRect{} : win.Rect);
    } else {
      if (iconic) continue;
      FMirrors.push_back(
          std::make_unique<TWindowMirror>(win.Wnd, win.Rect, static_cast<int32_t>(win.Pid)));
      m = FMirrors.back().get();
    }
    m->SetZIndex(static_cast<int32_t>(n - index));
    if (sameRegion)
      m->KeepRegion();
    else
      m->GenRegions(list, index);
  }
  std::stable_sort(FMirrors.begin(), FMirrors.end(),
                   [](const std::unique_ptr<TWindowMirror>& a,
                      const std::unique_ptr<TWindowMirror>& b) { return Compare(*a, *b) < 0; });
}

}  // namespace qv
