#pragma once
// The root of the capture engine: one mirror per top-level window, the capture pass over
// them, the encoding settings the browser chose, the process filter and the image cache.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capture/cache_item.h"
#include "capture/cursor_watch.h"
#include "capture/image_part.h"
#include "capture/jpeg_pixel_format.h"
#include "capture/win.h"
#include "capture/window_mirror.h"
#include "platform/clock.h"
#include "platform/damage_source.h"
#include "platform/desktop.h"

namespace qv {

class TMirrorManager {
 public:
  // AProgramDir ends in "/"; its Debug folder is emptied here.
  TMirrorManager(IDesktop& ADesktop, const IClock& AClock, std::string AProgramDir);
  ~TMirrorManager();
  TMirrorManager(const TMirrorManager&) = delete;
  TMirrorManager& operator=(const TMirrorManager&) = delete;

  // One capture pass, top-most window first. AReset makes every captured mirror report its
  // whole visible picture. True when a mirror captured in this pass holds image parts.
  bool Capture(bool AReset);
  // Drops the mirrors whose windows are gone, hidden or minimised.
  void RemoveInactiveMirrors();

  // Process filter: empty, or holding 0, passes every process.
  bool HasProcessId(int32_t APid) const;
  void AddProcessId(int32_t APid);
  void DelProcessId(int32_t APid);

  // Order of the mirror list: ascending stacking index.
  int Compare(const TWindowMirror& Left, const TWindowMirror& Right) const;
  // True for the classes of drop shadows and dimming layers, which are never mirrored.
  static bool IsIgnoredWindowClass(const std::string& AClassName);

  // Bottom of the stack first, top-most last.
  const std::vector<std::unique_ptr<TWindowMirror>>& WinList() const { return FMirrorList; }

  bool UseJpeg() const { return FUseJpeg; }
  void SetUseJpeg(bool AValue) { FUseJpeg = AValue; }
  bool EmbeddedImage() const { return FEmbeddedImage; }
  void SetEmbeddedImage(bool AValue) { FEmbeddedImage = AValue; }
  bool UseCanvas() const { return FUseCanvas; }
  void SetUseCanvas(bool AValue) { FUseCanvas = AValue; }
  int32_t JpgQuality() const { return FJpgQuality; }
  void SetJpgQuality(int32_t AValue) { FJpgQuality = AValue; }
  TJPEGPixelFormat JpgPixelFormat() const { return FJpgPixelFormat; }
  void SetJpgPixelFormat(TJPEGPixelFormat AValue) { FJpgPixelFormat = AValue; }
  bool JpgGrayscale() const { return FJpgGrayscale; }
  void SetJpgGrayscale(bool AValue) { FJpgGrayscale = AValue; }

  IDesktop& Desktop() const { return FDesktop; }
  // Where drawing is reported, passes skip the mirrors nothing was drawn into; none (the
  // default without such a desktop, or with QV_NO_DAMAGE=1) makes every pass a full pass.
  IDamageSource* DamageSource() const { return FDamage; }
  void SetDamageSource(IDamageSource* ASource) { FDamage = ASource; }
  const IClock& Clock() const { return FClock; }
  const std::string& ProgramDir() const { return FProgramDir; }
  // Renewed whenever a pass captures the top-most mirror without stopping at it.
  TDateTime LastFullPoll() const { return FLastFullPoll; }
  // The desktop rectangle of the latest enumeration.
  const TRect& DesktopRect() const { return FDesktopRect; }

  // ---- Frame document and image cache (capture/frame_document.cpp, capture/image_cache.cpp)
  std::string getJson(const std::string& APath);
  std::string WindowToJson(TWindowMirror& AMirror, const std::string& APath);
  void AddImageToCache(const std::string& AID, const TImagePart& APart);
  // The caller owns the item; none when AID is not cached.
  std::unique_ptr<TCacheItem> ExtractImageFromCache(const std::string& AID);
  void ClearCache();
  void DumpDebugFiles(const std::string& AJson);
  // ---- end of the frame document block

 private:
  void UpdateWindowList();
  // Forgets the clean state of every mirror something was drawn into.
  void TakeDamage();
  void EnumTopWindows(std::vector<TWin>& AList);
  // Appends AWindow to AList when it is to be mirrored; true continues the enumeration.
  bool EnumWindowsProc(const TTopWindow& AWindow, const TRect& ADesktopRect,
                       std::vector<TWin>& AList);
  static std::string GetWindowClassName(const TTopWindow& AWindow);
  TWindowMirror* FindMirror(HWND AHandle) const;

  IDesktop& FDesktop;
  const IClock& FClock;
  std::string FProgramDir;
  IDamageSource* FDamage;

  TRect FDesktopRect;
  // The windows of the latest enumeration, top first. A pass whose windows moved, resized,
  // restacked, appeared or went away reports a change even without image parts: otherwise
  // the browsers would keep drawing the old layout until some pixel changed.
  std::vector<std::pair<HWND, TRect>> FLastLayout;
  bool FLayoutChanged = false;
  TCursorWatch FCursor;
  std::vector<std::unique_ptr<TWindowMirror>> FMirrorList;
  std::vector<int32_t> FProcessIds;
  // ---- Frame document and image cache fields
  std::recursive_mutex FImageCacheCs;
  std::map<std::string, std::unique_ptr<TCacheItem>> FImageCache;
  int32_t FJsonIdx = 0;
  // ---- end of the frame document fields
  bool FUseJpeg = true;
  bool FEmbeddedImage = false;
  bool FUseCanvas = false;
  TDateTime FLastFullPoll;
  int32_t FJpgQuality = 80;
  TJPEGPixelFormat FJpgPixelFormat = jf24Bit;
  bool FJpgGrayscale = false;
};

}  // namespace qv
