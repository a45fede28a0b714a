#include "capture/capture_pass.h"

#include <optional>
#include <vector>

namespace qv {

namespace {

constexpr int64_t kForegroundStopMs = 1000;

}  // namespace

void ApplyDamage(TMirrorList::TMirrors& AMirrors, const TDamage& ADamage) {
  if (!ADamage.Everything && ADamage.Region.IsEmpty()) return;
  for (auto& m : AMirrors)
    if (ADamage.Everything)
      m->DamagedEverywhere();
    else
      m->Damaged(ADamage.Region);
}

bool CaptureMirrors(TMirrorList::TMirrors& AMirrors, const TPassContext& AContext,
                    const TProcessFilter& AFilter, bool AReset, bool ATracked,
                    TDateTime& ALastFullPoll) {
  IDesktop& desktop = AContext.Desktop;
  // Asked only when a change was found: a pass that finds nothing never needs it.
  std::optional<TWindowId> fg;
  bool result = false;
  // The mirrors are read and compared one after another while their parts are encoded on
  // the pool; the changes are applied in the same order afterwards. The bookkeeping of the
  // pass therefore runs on what applying will do: parts exist wherever encoding was started.
  std::vector<std::unique_ptr<TPendingCapture>> pending;
  TDateTime lastFullPoll = ALastFullPoll;
  const TPendingCapture* renewsFullPoll = nullptr;
  const size_t count = AMirrors.size();
  // Moves hold for one pass only: a mirror this pass does not reach must not report them again.
  for (auto& m : AMirrors) m->ForgetMoves();
  for (size_t i = count; i-- > 0;) {
    TWindowMirror& m = *AMirrors[i];
    // One state read serves both the activity test and the mirror's own check: on a real
    // desktop each read is a round trip to the display server.
    const TWindowState state = desktop.GetWindowState(m.Handle());
    if (!TWindowMirror::Active(state) || !AFilter.HasProcessId(m.ProcessId())) continue;
    if (ATracked && m.IsClean(AContext.Screen))
      pending.push_back(std::make_unique<TPendingCapture>(m, AContext.Screen));
    else
      pending.push_back(m.PrepareCapture(AContext, AReset, state));
    const TPendingCapture& p = *pending.back();
    if (p.Error) break;
    if (p.HasChanges()) result = true;
    if (result && !fg) fg = desktop.GetForegroundWindow();
    if (result && !AReset && m.Handle() == *fg &&
        MillisecondsBetween(lastFullPoll, AContext.Clock.Now()) < kForegroundStopMs)
      break;
    if (i == count - 1) {
      lastFullPoll = AContext.Clock.Now();
      renewsFullPoll = &p;
    }
  }
  for (auto& p : pending) {
    p->Mirror->ApplyCapture(*p);
    if (p.get() == renewsFullPoll) ALastFullPoll = lastFullPoll;
  }
  return result;
}

}  // namespace qv
