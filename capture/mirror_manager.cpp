#include "capture/mirror_manager.h"

#include <cstdlib>
#include <string_view>

#include "capture/capture_pass.h"
#include "capture/debug_dump.h"
#include "capture/frame_document.h"

namespace qv {

namespace {

// QV_NO_DAMAGE=1 makes every pass a full pass, for comparison and as a way out.
bool DamageTrackingWanted() {
  const char* off = std::getenv("QV_NO_DAMAGE");
  return off == nullptr || std::string_view(off) != "1";
}

}  // namespace

TMirrorManager::TMirrorManager(IDesktop& ADesktop, const IClock& AClock, const TDebugDump* ADebug)
    : FDesktop(ADesktop),
      FClock(AClock),
      FDebug(ADebug),
      FDamage(DamageTrackingWanted() ? ADesktop.DamageSource() : nullptr),
      FCache(AClock),
      FCursor(ADesktop.CursorSource()),
      FLastFullPoll(AClock.Now()) {}

TMirrorManager::~TMirrorManager() = default;

bool TMirrorManager::Capture(bool AReset) {
  FMirrors.UpdateWindowList(FDesktop);
  if (FDamage != nullptr) ApplyDamage(FMirrors.Mirrors(), FDamage->TakeDamage());
  const TPassContext context{FDesktop, FClock, FMirrors.DesktopRect(), FOptions.PartSettings(),
                             FPool,    FMemo};
  const bool found = CaptureMirrors(FMirrors.Mirrors(), context, FFilter, AReset,
                                    FDamage != nullptr && !AReset, FLastFullPoll);
  // A new pointer shape alone is news too: the document names its serial.
  const bool cursorChanged = FCursor.TakeChange();
  return found || FMirrors.LayoutChanged() || cursorChanged;
}

std::string TMirrorManager::getJson(const std::string& APath) {
  RemoveInactiveMirrors();
  ++FJsonIdx;
  FCache.DropExpired();
  const std::string document =
      BuildFrameDocument(FMirrors.Mirrors(), FFilter, FCursor, {FOptions, FCache, FJsonIdx, APath});
  FCache.KeepWithinBytes();
  if (FDebug) FDebug->Dump(FJsonIdx, document, FOptions.EmbeddedImage, FCache);
  return document;
}

std::string TMirrorManager::WindowToJson(TWindowMirror& AMirror, const std::string& APath) {
  const TFrameContext context{FOptions, FCache, FJsonIdx, APath};
  std::string result;
  result.reserve(WindowJsonCapacity(AMirror, context));
  qv::WindowToJson(result, AMirror, context);
  return result;
}

}  // namespace qv
