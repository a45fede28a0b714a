#pragma once
// The binary messages of /stream (described in web/STREAM.md): what the page sends (read by
// ParsePageMessage, every byte checked) and the updates the server sends (written by
// TUpdateWriter). Numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/scroll_detect.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/rect.h"
#include "platform/region.h"

namespace qv {

class TStreamReuseModel;

// An input message of a stream that the server refuses.
class EStreamInput : public Exception {
 public:
  explicit EStreamInput(const std::string& message) : Exception("EStreamInput", message) {}
};

// A stream whose update the page does not take in within the write deadline.
class EStreamStuck : public Exception {
 public:
  explicit EStreamStuck(const std::string& message) : Exception("EStreamStuck", message) {}
};

// An update that cannot be written.
class EStreamUpdate : public Exception {
 public:
  explicit EStreamUpdate(const std::string& message) : Exception("EStreamUpdate", message) {}
};

// The largest message a page may send; a larger one closes the stream.
constexpr size_t kMaxPageMessageBytes = 2048;
// The longest query an input message carries (as /mouse, /keyboard and /wheel take them).
constexpr size_t kMaxInputQueryBytes = 1024;

enum class TPageMessageKind : uint8_t {
  Ack = 1,       // u32: the serial of the update the page has drawn
  Mouse = 2,     // the query text of /mouse
  Keyboard = 3,  // the query text of /keyboard
  Wheel = 4,     // the query text of /wheel
};

struct TPageMessage {
  TPageMessageKind Kind = TPageMessageKind::Ack;
  uint32_t Serial = 0;  // Ack
  std::string Query;    // Mouse, Keyboard, Wheel: printable ASCII, no blanks
};

// Nothing for a message that is not exactly one of the kinds above.
std::optional<TPageMessage> ParsePageMessage(std::string_view ABytes);

// Record kinds of an update.
enum class TRecordKind : uint8_t {
  WindowList = 1,  // u32 length, the frame document (JSON) of the windows, without parts
  Window = 2,      // u32 window handle, u32 count of the operations that follow for it
  Fill = 3,        // u16 x, y, w, h; u8 r, g, b
  Image = 4,       // u16 x, y, w, h; u8 format; u32 length; the bytes
  Copy = 5,        // u16 x, y, w, h (the source); i16 dx, dy: moved within the window
  Reuse = 6,       // u16 x, y, w, h; u16 id: the page's cache entry id drawn there
  Store = 7,       // u16 x, y, w, h; u16 id: the window's pixels there enter the cache as id
};

enum class TImageFormat : uint8_t {
  RawRgb = 1,  // w*h*3 bytes, rows top to bottom, R G B per pixel
};

// One update: u8 1, u32 serial, u8 flags (bit 0: the whole picture, the page whitens
// first), then records.
class TUpdateWriter {
 public:
  static constexpr uint8_t kUpdate = 1;
  static constexpr uint8_t kWhole = 1;

  TUpdateWriter(uint32_t ASerial, bool AWhole);
  void WindowList(std::string_view ADocument);
  // The operations of one window: rectangles of AArea (window coordinates, within AImage, a
  // pf32bit bitmap, else EStreamUpdate) cut into tiles, each a fill when it is one colour,
  // else an image. With AReuse, the stream's cache model, a tile whose pixels the page
  // holds is a reuse, and an image is followed by its store.
  void Window(uint32_t AHandle, const TBitmap& AImage, const TRegion& AArea,
              TStreamReuseModel* AReuse = nullptr);
  // The cache's operations (the id of a TStreamReuseModel), within a window's record.
  void Reuse(const TRect& ARect, uint16_t AId) { CacheOp(TRecordKind::Reuse, ARect, AId); }
  void Store(const TRect& ARect, uint16_t AId) { CacheOp(TRecordKind::Store, ARect, AId); }
  // A window record of copies (scrolls), drawn in order; the page draws them before the
  // operations of the window's next record. Every rectangle within 0..65535, else
  // EStreamUpdate.
  void Copies(uint32_t AHandle, const std::vector<TScrollMove>& ACopies);
  const std::string& Bytes() const { return FBytes; }
  std::string Take() { return std::move(FBytes); }

 private:
  void Put8(uint8_t AValue) { FBytes.push_back(static_cast<char>(AValue)); }
  void Put16(uint32_t AValue);
  void Put32(uint32_t AValue);
  void PutRect(const TRect& ARect);
  // The operations for ATile: how many.
  uint32_t Tile(const TBitmap& AImage, const TRect& ATile, TStreamReuseModel* AReuse);
  // ATile as a raw RGB image: lossless, so the page may keep what it draws.
  void TileImage(const TBitmap& AImage, const TRect& ATile);
  void CacheOp(TRecordKind AKind, const TRect& ARect, uint16_t AId);

  std::string FBytes;
};

// The side of the square tiles a rectangle is cut into: a uniform tile becomes a fill even
// inside a changed area that is not uniform as a whole.
constexpr int32_t kTileSide = 64;

}  // namespace qv
