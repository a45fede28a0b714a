#pragma once
// The pointer shape of an X server through its XFIXES extension: the server reports every
// change of the displayed cursor with its serial, over a connection of our own that is read
// without waiting; the image is asked for when someone wants it, and kept for its serial.

#include <memory>
#include <optional>

#include "platform/cursor_source.h"

typedef struct xcb_connection_t xcb_connection_t;

namespace qv {

class TX11CursorSource : public ICursorSource {
 public:
  // None when the server lacks XFIXES 2 or cannot be reached.
  static std::unique_ptr<TX11CursorSource> Open(const char* ADisplayName);
  ~TX11CursorSource() override;
  TX11CursorSource(const TX11CursorSource&) = delete;
  TX11CursorSource& operator=(const TX11CursorSource&) = delete;

  uint32_t Serial() override;
  std::optional<TCursorImage> Image() override;

 private:
  TX11CursorSource(xcb_connection_t* AConnection, uint8_t AFirstEvent);
  void Drain();

  xcb_connection_t* FConnection;
  uint8_t FFirstEvent;
  uint32_t FSerial = 0;
  std::optional<TCursorImage> FImage;  // the latest image read, for its serial
};

}  // namespace qv
