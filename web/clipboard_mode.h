#pragma once
// Which way the clipboard is carried: the settings key "Clipboard" of section "Data". Header
// only, so that the settings file reads it without the HTTP layer.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

enum class TClipboardMode { Both, ToDesktop, ToBrowser, None };

inline std::string ClipboardModeWord(TClipboardMode AMode) {
  switch (AMode) {
    case TClipboardMode::Both:
      return "Both";
    case TClipboardMode::ToDesktop:
      return "ToDesktop";
    case TClipboardMode::ToBrowser:
      return "ToBrowser";
    case TClipboardMode::None:
      break;
  }
  return "None";
}

// "Both", "ToDesktop", "ToBrowser" or "None", ignoring the case of A to Z; none for any
// other value.
inline std::optional<TClipboardMode> ParseClipboardMode(std::string_view AValue) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (TClipboardMode mode : {TClipboardMode::Both, TClipboardMode::ToDesktop,
                              TClipboardMode::ToBrowser, TClipboardMode::None}) {
    const std::string word = ClipboardModeWord(mode);
    bool same = word.size() == AValue.size();
    for (size_t i = 0; same && i < word.size(); ++i) same = fold(word[i]) == fold(AValue[i]);
    if (same) return mode;
  }
  return std::nullopt;
}

inline bool CarriesToDesktop(TClipboardMode AMode) {
  return AMode == TClipboardMode::Both || AMode == TClipboardMode::ToDesktop;
}
inline bool CarriesToBrowser(TClipboardMode AMode) {
  return AMode == TClipboardMode::Both || AMode == TClipboardMode::ToBrowser;
}

}  // namespace qv
