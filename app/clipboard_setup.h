#pragma once
// The desktop's clipboard for the program, as the settings ask for it.

#include <functional>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "web/clipboard_mode.h"

namespace qv {

// The X clipboard, or none when AMode is None or the clipboard cannot be had; AReport gets
// one line when the clipboard stays off for a reason the operator must know (a settings
// value that is no mode, an X server without XFIXES).
std::unique_ptr<IClipboard> OpenClipboard(TClipboardMode AMode, const std::string& ARefusedValue,
                                          const std::function<void(const std::string&)>& AReport);

}  // namespace qv
