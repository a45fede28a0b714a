#include "app/clipboard_setup.h"

#include "platform/errors.h"
#include "platform/x11/x11_clipboard.h"

namespace qv {

std::unique_ptr<IClipboard> OpenClipboard(TClipboardMode AMode, const std::string& ARefusedValue,
                                          const std::function<void(const std::string&)>& AReport) {
  if (!ARefusedValue.empty()) {
    AReport("Warning: Clipboard=" + ARefusedValue +
            " is not Both, ToDesktop, ToBrowser or None: the clipboard is not shared");
  }
  if (AMode == TClipboardMode::None) return nullptr;
  try {
    return std::make_unique<TX11Clipboard>();
  } catch (const Exception& e) {
    AReport("**** The clipboard is not shared: " + e.ClassName() + ": " + e.Message() + " ****");
    return nullptr;
  }
}

}  // namespace qv
