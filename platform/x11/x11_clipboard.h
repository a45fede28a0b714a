#pragma once
// The X desktop's CLIPBOARD selection, on a connection and a thread of its own: XFixes
// reports every new owner, whose text is read (UTF8_STRING, else STRING); an offered text
// is owned by an unmapped window of the program's own and handed to every program that
// pastes it. The primary selection is left alone.
//
// Threads: the callbacks (the text handler, the offers' ADone) run on the clipboard's
// thread; once the X server is gone, an offer's ADone(false) runs at once in Offer. Nothing
// of the texts is written anywhere.

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clipboard.h"

namespace qv {

class TX11Clipboard : public IClipboard {
 public:
  // Raises EPlatformError when the display cannot be opened or lacks XFixes.
  explicit TX11Clipboard(const char* ADisplayName = nullptr);
  ~TX11Clipboard() override;
  TX11Clipboard(const TX11Clipboard&) = delete;
  TX11Clipboard& operator=(const TX11Clipboard&) = delete;

  void SetTextHandler(TTextHandler AHandler) override;
  void Offer(std::string AText, TOfferDone ADone) override;

 private:
  class TLoop;
  struct TOffer {
    std::string Text;
    TOfferDone Done;
  };

  void Run();
  void Wake();
  // Texts read, handed to the handler.
  void Deliver(TClipboardText AText);
  // Whether a handler takes the texts.
  bool Wanted();

  std::unique_ptr<TLoop> FLoop;
  int FWake[2] = {-1, -1};  // a pipe: the thread's poll wakes on it
  std::mutex FLock;         // FOffers, FStopping, FLost
  std::deque<TOffer> FOffers;
  bool FStopping = false;
  bool FLost = false;  // the connection broke: offers fail at once
  std::mutex FHandlerLock;
  TTextHandler FHandler;
  std::thread FThread;
};

}  // namespace qv
