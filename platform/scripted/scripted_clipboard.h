#pragma once
// A clipboard for tests: the test plays the desktop's other programs (Copy) and reads what
// the program offered; whether an offer is taken is the test's choice.

#include <mutex>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace qv {

class TScriptedClipboard : public IClipboard {
 public:
  void SetTextHandler(TTextHandler AHandler) override {
    std::lock_guard lock(FLock);
    FHandler = std::move(AHandler);
  }

  void Offer(std::string AText, TOfferDone ADone) override {
    bool take;
    {
      std::lock_guard lock(FLock);
      take = FTakeOffers;
      if (take) FOffers.push_back(std::move(AText));
    }
    ADone(take);
  }

  // Another program puts AText on the clipboard; ASize stands for the length of a text too
  // long to be read (0: AText's own).
  void Copy(const std::string& AText, size_t ASize = 0) {
    std::lock_guard lock(FLock);
    if (FHandler) FHandler({ASize ? std::string() : AText, ASize ? ASize : AText.size()});
  }

  bool Watched() {
    std::lock_guard lock(FLock);
    return static_cast<bool>(FHandler);
  }
  std::vector<std::string> Offers() {
    std::lock_guard lock(FLock);
    return FOffers;
  }
  void TakeOffers(bool ATake) {
    std::lock_guard lock(FLock);
    FTakeOffers = ATake;
  }

 private:
  std::mutex FLock;
  TTextHandler FHandler;
  std::vector<std::string> FOffers;
  bool FTakeOffers = true;
};

}  // namespace qv
