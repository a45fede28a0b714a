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

void TMirrorManager::RemoveInactiveMirrors() {
  const size_t before = FMirrors.Mirrors().size();
  FMirrors.RemoveInactiveMirrors(FDesktop);
  if (FMirrors.Mirrors().size() != before) ++FGeneration;
}

void TMirrorManager::RemoveInactiveMirrorsOnce() {
  if (FInactiveRemovedAt == FGeneration) return;
  RemoveInactiveMirrors();
  FInactiveRemovedAt = FGeneration;
}

bool TMirrorManager::Capture(bool AReset) {
  ++FGeneration;
  FMirrors.UpdateWindowList(FDesktop);
  if (FDamage != nullptr) ApplyDamage(FMirrors.Mirrors(), FDamage->TakeDamage());
  const TPassContext context{
      FDesktop,   FClock,    FMirrors.DesktopRect(), FOptions.PartSettings(), FPool, FMemo,
      FFindMoves, FMakeParts};
  const bool found = CaptureMirrors(FMirrors.Mirrors(), context, FFilter, AReset,
                                    FDamage != nullptr && !AReset, FLastFullPoll);
  for (const auto& m : FMirrors.Mirrors()) FPassParts += m->DiffStreamList().size();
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
  RemoveInactiveMirrorsOnce();
  std::map<TWindowId, TRegion> areas;
  for (const auto& m : FMirrors.Mirrors()) {
    if (!FFilter.HasProcessId(m->ProcessId())) continue;
    TRegion area = APending.AreaOf(*m);
    if (!area.IsEmpty()) areas.emplace(m->Handle(), std::move(area));
  }
  APending.Clear();
  // Cached images carry the document's number in their IDs, and the shared viewer's
  // document the parts only the latest pass holds.
  const bool reusable = FOptions.EmbeddedImage && !AWithPassParts;
  const TViewerDocument* last = FLastViewerDocument ? &*FLastViewerDocument : nullptr;
  if (reusable && last && last->Generation == FGeneration && last->Options == FOptions &&
      last->Path == APath && last->Areas == areas)
    return NumberAgain(last->Text);

  std::map<TWindowId, TImageParts> parts;
  const TPartSettings settings = FOptions.PartSettings();
  for (const auto& m : FMirrors.Mirrors()) {
    if (!FFilter.HasProcessId(m->ProcessId())) continue;
    if (auto area = areas.find(m->Handle()); area != areas.end())
      parts[m->Handle()] = CutParts(m->Image(), area->second, settings, FPool, FMemo);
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
  if (reusable)
    FLastViewerDocument = TViewerDocument{FGeneration, FOptions, APath, std::move(areas), document};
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

std::string TMirrorManager::NumberAgain(const std::string& ADocument) {
  ++FJsonIdx;
  if (FDebug) FDebug->Dump(FJsonIdx, ADocument, FOptions.EmbeddedImage, FCache);
  return ADocument;
}

std::string TMirrorManager::WindowToJson(TWindowMirror& AMirror, const std::string& APath) {
  const TFrameContext context{FOptions, FCache, FJsonIdx, APath};
  std::string result;
  result.reserve(WindowJsonCapacity(AMirror.DiffStreamList(), context));
  qv::WindowToJson(result, AMirror, context);
  return result;
}

}  // namespace qv
