#include "capture/mirror_manager.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "capture/debug_folder.h"

namespace qv {

namespace {

constexpr int64_t kForegroundStopMs = 1000;
constexpr size_t kMaxClassNameLength = 254;
constexpr const char* kIgnoredClasses = "SysShadow;DimmedWindowClass;";

// QV_NO_DAMAGE=1 makes every pass a full pass, for comparison and as a way out.
bool DamageTrackingWanted() {
  const char* off = std::getenv("QV_NO_DAMAGE");
  return off == nullptr || std::string_view(off) != "1";
}

}  // namespace

TMirrorManager::TMirrorManager(IDesktop& ADesktop, const IClock& AClock, std::string AProgramDir)
    : FDesktop(ADesktop),
      FClock(AClock),
      FProgramDir(std::move(AProgramDir)),
      FDamage(DamageTrackingWanted() ? ADesktop.DamageSource() : nullptr),
      FCursor(ADesktop.CursorSource()) {
  EmptyDebugFolder(FProgramDir);
  FLastFullPoll = FClock.Now();
}

TMirrorManager::~TMirrorManager() {
  for (auto& m : FMirrorList) m.reset();
  FMirrorList.clear();
}

bool TMirrorManager::Capture(bool AReset) {
  UpdateWindowList();
  const bool tracked = FDamage != nullptr && !AReset;
  if (FDamage != nullptr) TakeDamage();
  // Asked only when a change was found: a pass that finds nothing never needs it.
  std::optional<HWND> fg;
  bool result = false;
  // The mirrors are read and compared one after another while their parts are encoded on
  // the pool; the changes are applied in the same order afterwards. The bookkeeping of the
  // pass therefore runs on what applying will do: parts exist wherever encoding was started.
  std::vector<std::unique_ptr<TPendingCapture>> pending;
  TDateTime lastFullPoll = FLastFullPoll;
  const TPendingCapture* renewsFullPoll = nullptr;
  const size_t count = FMirrorList.size();
  for (size_t i = count; i-- > 0;) {
    TWindowMirror& m = *FMirrorList[i];
    // One state read serves both the activity test and the mirror's own check: on a real
    // desktop each read is a round trip to the display server.
    const TWindowState state = FDesktop.GetWindowState(m.FHandle);
    if (!TWindowMirror::Active(state) || !(FProcessIds.empty() || HasProcessId(m.FProcessId)))
      continue;
    if (tracked && m.IsClean(FDesktopRect))
      pending.push_back(std::make_unique<TPendingCapture>(m));
    else
      pending.push_back(m.PrepareCapture(AReset, state));
    const TPendingCapture& p = *pending.back();
    if (p.Error) break;
    if (p.HasParts()) result = true;
    if (result && !fg) fg = FDesktop.GetForegroundWindow();
    // While the user works in a changing foreground window, the windows below it wait, but
    // never for more than a second.
    if (result && !AReset && m.FHandle == *fg &&
        MillisecondsBetween(lastFullPoll, FClock.Now()) < kForegroundStopMs)
      break;
    if (i == count - 1) {
      lastFullPoll = FClock.Now();
      renewsFullPoll = &p;
    }
  }
  for (auto& p : pending) {
    p->Mirror->ApplyCapture(*p);
    if (p.get() == renewsFullPoll) FLastFullPoll = lastFullPoll;
  }
  // A new pointer shape alone is news too: the document names its serial.
  const bool cursorChanged = FCursor.TakeChange();
  return result || FLayoutChanged || cursorChanged;
}

void TMirrorManager::TakeDamage() {
  const TDamage damage = FDamage->TakeDamage();
  if (!damage.Everything && damage.Region.IsEmpty()) return;
  for (auto& m : FMirrorList)
    if (damage.Everything)
      m->DamagedEverywhere();
    else
      m->Damaged(damage.Region);
}

void TMirrorManager::RemoveInactiveMirrors() {
  for (size_t i = FMirrorList.size(); i-- > 0;)
    if (!FMirrorList[i]->Active())
      FMirrorList.erase(FMirrorList.begin() + static_cast<ptrdiff_t>(i));
}

bool TMirrorManager::HasProcessId(int32_t APid) const {
  if (FProcessIds.empty()) return true;
  return std::any_of(FProcessIds.begin(), FProcessIds.end(),
                     [APid](int32_t p) { return p == APid || p == 0; });
}

void TMirrorManager::AddProcessId(int32_t APid) {
  if (!FProcessIds.empty() && HasProcessId(APid)) return;
  FProcessIds.push_back(APid);
}

void TMirrorManager::DelProcessId(int32_t APid) {
  auto it = std::find(FProcessIds.begin(), FProcessIds.end(), APid);
  if (it != FProcessIds.end()) FProcessIds.erase(it);
}

int TMirrorManager::Compare(const TWindowMirror& Left, const TWindowMirror& Right) const {
  if (Left.FIndex > Right.FIndex) return 1;
  if (Left.FIndex < Right.FIndex) return -1;
  return 0;
}

bool TMirrorManager::IsIgnoredWindowClass(const std::string& AClassName) {
  return std::string_view(kIgnoredClasses).find(AClassName + ";") != std::string_view::npos;
}

std::string TMirrorManager::GetWindowClassName(const TTopWindow& AWindow) {
  const std::string& name = AWindow.ClassName;
  if (name.size() <= kMaxClassNameLength) return name;
  // At most 254 bytes, never ending inside a UTF-8 sequence.
  size_t n = kMaxClassNameLength;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

void TMirrorManager::EnumTopWindows(std::vector<TWin>& AList) {
  AList.clear();
  FDesktopRect = FDesktop.GetVirtualScreen();
  for (const TTopWindow& w : FDesktop.EnumTopWindows())
    if (!EnumWindowsProc(w, FDesktopRect, AList)) break;
}

bool TMirrorManager::EnumWindowsProc(const TTopWindow& AWindow, const TRect& ADesktopRect,
                                     std::vector<TWin>& AList) {
  const uint32_t pid = AWindow.Pid;
  if (!AWindow.Visible || AWindow.Iconic) return true;
  const TRect& r = AWindow.Rect;
  if (IntersectRect(r, ADesktopRect).IsEmpty()) return true;
  if (IsIgnoredWindowClass(GetWindowClassName(AWindow))) return true;
  AList.emplace_back(AWindow.Handle, r, pid);
  return true;
}

TWindowMirror* TMirrorManager::FindMirror(HWND AHandle) const {
  for (size_t i = FMirrorList.size(); i-- > 0;)
    if (FMirrorList[i]->FHandle == AHandle) return FMirrorList[i].get();
  return nullptr;
}

void TMirrorManager::UpdateWindowList() {
  std::vector<TWin> list;
  EnumTopWindows(list);
  std::vector<std::pair<HWND, TRect>> layout;
  layout.reserve(list.size());
  for (const TWin& w : list) layout.emplace_back(w.Wnd, w.Rect);
  FLayoutChanged = layout != FLastLayout;
  FLastLayout = std::move(layout);
  const size_t n = list.size();
  for (size_t index = n; index-- > 0;) {
    const TWin& win = list[index];
    TWindowMirror* m = FindMirror(win.Wnd);
    const bool iconic = FDesktop.GetWindowState(win.Wnd).Iconic;
    if (m != nullptr) {
      m->SetBoundsRect(iconic ? TRect{} : win.Rect);
    } else {
      if (iconic) continue;
      FMirrorList.push_back(
          std::make_unique<TWindowMirror>(*this, win.Wnd, win.Rect, static_cast<int32_t>(win.Pid)));
      m = FMirrorList.back().get();
    }
    m->FIndex = static_cast<int32_t>(n - index);
    m->GenRegions(list, index);
  }
  std::stable_sort(FMirrorList.begin(), FMirrorList.end(),
                   [this](const std::unique_ptr<TWindowMirror>& a,
                          const std::unique_ptr<TWindowMirror>& b) { return Compare(*a, *b) < 0; });
}

}  // namespace qv
