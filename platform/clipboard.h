#pragma once
// The desktop's clipboard as text, both ways: texts other programs put on it, and texts the
// program puts on it for the desktop's programs to paste. An implementation works on a
// thread of its own and calls back from there.

#include <cstddef>
#include <functional>
#include <string>

namespace qv {

// The longest text carried either way, in bytes of UTF-8.
constexpr size_t kClipboardMaxBytes = 1024 * 1024;

// A text that another program put on the desktop's clipboard.
struct TClipboardText {
  std::string Text;  // UTF-8, line ends as they came; empty when too long
  size_t Size = 0;   // its length in bytes (as far as it was read, when too long)
  bool TooLong() const { return Size > kClipboardMaxBytes; }
};

class IClipboard {
 public:
  using TTextHandler = std::function<void(TClipboardText AText)>;
  using TOfferDone = std::function<void(bool AOwned)>;

  virtual ~IClipboard() = default;
  // Where each new text of another program goes (none: nowhere). After this returns, the old
  // handler is not called any more.
  virtual void SetTextHandler(TTextHandler AHandler) = 0;
  // Puts AText (UTF-8) on the desktop's clipboard: the program owns the clipboard with it
  // until another program takes it. ADone(true) once the program owns it, ADone(false) when
  // the desktop refused or could not be reached. Offers are carried out in order.
  virtual void Offer(std::string AText, TOfferDone ADone) = 0;
};

}  // namespace qv
