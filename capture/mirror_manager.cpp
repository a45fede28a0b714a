#include "capture/mirror_manager.h"

#include <cstdlib>
#include <map>
#include <string_view>

#include "capture/capture_pass.h"
#include "capture/debug_dump.h"
#include "capture/frame_document.h"
#include "capture/viewer_parts.h"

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
  const TPassContext context{
      FDesktop, FClock, FMirrors.DesktopRect(), FOptions.PartSettings(), FPool, FMemo, FFindMoves};
  const bool found = CaptureMirrors(FMirrors.Mirrors(), context, FFilter, AReset,
                                    FDamage != nullptr && !AReset, FLastFullPoll);
  // A new pointer shape alone is news too: the document names its serial.
  FCursorChanged = FCursor.TakeChange();
  return found || FMirrors.LayoutChanged() || FCursorChanged;
}

std::string TMirrorManager::getJson(const std::string& APath) {
  RemoveInactiveMirrors();
  return NextDocument(APath, nullptr);
}

std::string TMirrorManager::getJsonFor(TViewerPending& APending, const std::string& APath,
                                       bool AWithPassParts) {
  RemoveInactiveMirrors();
  std::map<TWindowId, TImageParts> parts;
  const TPartSettings settings = FOptions.PartSettings();
  for (const auto& m : FMirrors.Mirrors()) {
    if (!FFilter.HasProcessId(m->ProcessId())) continue;
    const TRegion area = APending.AreaOf(*m);
    if (!area.IsEmpty()) parts[m->Handle()] = CutParts(m->Image(), area, settings, FPool, FMemo);
    if (AWithPassParts && !m->DiffStreamList().empty()) {
      TImageParts& own = parts[m->Handle()];
      for (auto& part : m->DiffStreamList()) own.push_back(std::move(part));
      m->DiffStreamList().clear();
    }
  }
  TImageParts none;
  std::string document = NextDocument(APath, [&](TWindowMirror& AMirror) -> TImageParts& {
    auto it = parts.find(AMirror.Handle());
    return it != parts.end() ? it->second : none;
  });
  APending.Clear();
  return document;
}

std::string TMirrorManager::NextDocument(const std::string& APath, const TPartsOf& APartsOf) {
  ++FJsonIdx;
  FCache.DropExpired();
  const std::string document = BuildFrameDocument(FMirrors.Mirrors(), FFilter, FCursor,
                                                  {FOptions, FCache, FJsonIdx, APath}, APartsOf);
  FCache.KeepWithinBytes();
  if (FDebug) FDebug->Dump(FJsonIdx, document, FOptions.EmbeddedImage, FCache);
  return document;
}

std::string TMirrorManager::WindowToJson(TWindowMirror& AMirror, const std::string& APath) {
  const TFrameContext context{FOptions, FCache, FJsonIdx, APath};
  std::string result;
  result.reserve(WindowJsonCapacity(AMirror.DiffStreamList(), context));
  qv::WindowToJson(result, AMirror, context);
  return result;
}

}  // namespace qv
