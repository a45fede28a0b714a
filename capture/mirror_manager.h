#pragma once
// The face of the capture engine that the rest of the program knows. It holds the parts and
// hands each what it needs: the mirror list (mirror_list.h), the pass over it
// (capture_pass.h), the client options (client_options.h), the process filter, the image
// cache (image_cache.h), the frame document (frame_document.h), and the encode pool and part
// memo the passes share.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/cache_item.h"
#include "capture/client_options.h"
#include "capture/cursor_watch.h"
#include "capture/encode_pool.h"
#include "capture/frame_document.h"
#include "capture/image_cache.h"
#include "capture/image_part.h"
#include "capture/jpeg_pixel_format.h"
#include "capture/mirror_list.h"
#include "capture/part_memo.h"
#include "capture/process_filter.h"
#include "capture/viewer_pending.h"
#include "capture/window_mirror.h"
#include "platform/clock.h"
#include "platform/damage_source.h"
#include "platform/desktop.h"

namespace qv {

class TDebugDump;

class TMirrorManager {
 public:
  // ADebug: where every document is dumped (the server's Debug folder); none, no dumps.
  // The references must outlive the manager.
  TMirrorManager(IDesktop& ADesktop, const IClock& AClock, const TDebugDump* ADebug = nullptr);
  ~TMirrorManager();
  TMirrorManager(const TMirrorManager&) = delete;
  TMirrorManager& operator=(const TMirrorManager&) = delete;

  // One capture pass, top-most window first. AReset makes every captured mirror report its
  // whole visible picture. True when a mirror captured in this pass holds image parts, or
  // the window layout changed.
  bool Capture(bool AReset);
  // Drops the mirrors whose windows are gone, hidden or minimised.
  void RemoveInactiveMirrors();
  // RemoveInactiveMirrors once after each change of the mirrors: each of its checks asks the
  // display server, and a viewer's document or stream update must not cost that many round
  // trips.
  void RemoveInactiveMirrorsOnce();

  // Process filter: empty, or holding 0, passes every process.
  bool HasProcessId(int32_t APid) const { return FFilter.HasProcessId(APid); }
  void AddProcessId(int32_t APid) {
    FFilter.AddProcessId(APid);
    ++FGeneration;
  }
  void DelProcessId(int32_t APid) {
    FFilter.DelProcessId(APid);
    ++FGeneration;
  }

  // Bottom of the stack first, top-most last.
  const TMirrorList::TMirrors& WinList() const { return FMirrors.Mirrors(); }

  // The client options, as one value and one by one.
  const TClientOptions& Options() const { return FOptions; }
  void SetOptions(const TClientOptions& AOptions) { FOptions = AOptions; }
  bool UseJpeg() const { return FOptions.UseJpeg; }
  void SetUseJpeg(bool AValue) { FOptions.UseJpeg = AValue; }
  bool EmbeddedImage() const { return FOptions.EmbeddedImage; }
  void SetEmbeddedImage(bool AValue) { FOptions.EmbeddedImage = AValue; }
  bool UseCanvas() const { return FOptions.UseCanvas; }
  void SetUseCanvas(bool AValue) { FOptions.UseCanvas = AValue; }
  int32_t JpgQuality() const { return FOptions.JpgQuality; }
  void SetJpgQuality(int32_t AValue) { FOptions.JpgQuality = AValue; }
  TJPEGPixelFormat JpgPixelFormat() const { return FOptions.JpgPixelFormat; }
  void SetJpgPixelFormat(TJPEGPixelFormat AValue) { FOptions.JpgPixelFormat = AValue; }
  bool JpgGrayscale() const { return FOptions.JpgGrayscale; }
  void SetJpgGrayscale(bool AValue) { FOptions.JpgGrayscale = AValue; }

  // Where drawing is reported, passes skip the mirrors nothing was drawn into; none (the
  // default without such a desktop, or with QV_NO_DAMAGE=1) makes every pass a full pass.
  IDamageSource* DamageSource() const { return FDamage; }
  void SetDamageSource(IDamageSource* ASource) { FDamage = ASource; }
  // Whether passes look for scrolls (TWindowMirror::Moves): worth their cost only while a
  // viewer stream, whose page draws copies, is open. On by default.
  void SetFindMoves(bool AValue) { FFindMoves = AValue; }
  // Whether passes encode the parts of the changes (DiffStreamList), which only the long-poll
  // reads: a stream cuts its own from the reference. Off, a pass still takes the changes in
  // and names them (TWindowMirror::ChangedRects). On by default.
  void SetMakeParts(bool AValue) { FMakeParts = AValue; }
  // The parts the passes have made so far, encoded or taken from the memo.
  uint64_t PassParts() const { return FPassParts; }
  // The desktop rectangle of the latest enumeration.
  const TRect& DesktopRect() const { return FMirrors.DesktopRect(); }
  // Where this engine's parts are encoded and remembered.
  TEncodePool& EncodePool() { return FPool; }
  TPartMemo& PartMemo() { return FMemo; }

  // The next frame document (numbered one above the previous), dumped when there is a
  // Debug folder. APath goes before "/img?id=" in cached mode.
  std::string getJson(const std::string& APath);
  // The next frame document for one viewer: per window, parts over APending's area (the
  // whole visible picture when APending.Whole), cut from the reference images; APending is
  // empty afterwards. With AWithPassParts the parts of the latest pass follow them (the
  // shared viewer of requests without a token). Numbered and dumped as getJson's are.
  // Viewers with the same areas to be sent between two passes get the same text: it is
  // built for the first of them only.
  std::string getJsonFor(TViewerPending& APending, const std::string& APath,
                         bool AWithPassParts = false);
  // Whether the latest pass found news that no part carries: the window layout changed, or
  // the pointer's shape (the document names its serial).
  bool NewsWithoutParts() const { return FMirrors.LayoutChanged() || FCursorChanged; }
  // One window object as the document holds it; the mirror's parts are handed over.
  std::string WindowToJson(TWindowMirror& AMirror, const std::string& APath);

  void AddImageToCache(const std::string& AID, const TImagePart& APart) {
    FCache.AddImageToCache(AID, APart);
  }
  // The caller owns the item; none when AID is not cached.
  std::unique_ptr<TCacheItem> ExtractImageFromCache(const std::string& AID) {
    return FCache.ExtractImageFromCache(AID);
  }
  void ClearCache() { FCache.ClearCache(); }

 private:
  // Numbers, dumps and returns the document BuildFrameDocument makes with APartsOf.
  std::string NextDocument(const std::string& APath, const TPartsOf& APartsOf);
  // ADocument again under the next number, dumped as such.
  std::string NumberAgain(const std::string& ADocument);

  // The latest viewer document of embedded images (their documents carry no number of
  // their own), and what it was made of.
  struct TViewerDocument {
    uint64_t Generation;
    TClientOptions Options;
    std::string Path;
    std::map<TWindowId, TRegion> Areas;
    std::string Text;
  };

  IDesktop& FDesktop;
  const IClock& FClock;
  const TDebugDump* FDebug;
  IDamageSource* FDamage;

  TMirrorList FMirrors;
  TProcessFilter FFilter;
  TClientOptions FOptions;
  TImageCache FCache;
  TCursorWatch FCursor;
  bool FCursorChanged = false;
  bool FFindMoves = true;
  bool FMakeParts = true;
  uint64_t FPassParts = 0;
  int32_t FJsonIdx = 0;
  // Counts the changes to what a document shows: passes, the filter, dropped mirrors.
  uint64_t FGeneration = 0;
  uint64_t FInactiveRemovedAt = ~uint64_t{0};
  std::optional<TViewerDocument> FLastViewerDocument;
  // Renewed whenever a pass captures the top-most mirror without stopping at it.
  TDateTime FLastFullPoll;
  // The memo outlives the pool, whose workers use it.
  TPartMemo FMemo{TPartMemo::kEngineBytes};
  TEncodePool FPool{TEncodePool::UsableCores()};
};

}  // namespace qv
