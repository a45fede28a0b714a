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
#include "platform/errors.h"
#include "platform/rect.h"

namespace qv {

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
  Png = 2,          // a PNG file (lossless)
  Jpeg = 3,         // a JPEG file (lossy: healed by a lossless image once the area rests)
  DeflatedRgb = 4,  // w*h*3 bytes (rows top first, R G B a pixel) as raw deflate (RFC 1951)
};

// One update: u8 1, u32 serial, u8 flags (bit 0: the whole picture, the page whitens
// first), then records.
class TUpdateWriter {
 public:
  static constexpr uint8_t kUpdate = 1;
  static constexpr uint8_t kWhole = 1;

  TUpdateWriter(uint32_t ASerial, bool AWhole);
  void WindowList(std::string_view ADocument);
  // Starts the record of one window: ACount operations follow (Fill, Image, Reuse, Store).
  void Window(uint32_t AHandle, uint32_t ACount);
  // Rectangles in window coordinates, at most 65535 on each side.
  void Fill(const TRect& ARect, uint8_t AR, uint8_t AG, uint8_t AB);
  void Image(const TRect& ARect, TImageFormat AFormat, std::string_view AFile);
  // The page's cache operations (the id of a TStreamReuseModel), within a window's record.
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
  void CacheOp(TRecordKind AKind, const TRect& ARect, uint16_t AId);

  std::string FBytes;
};

}  // namespace qv
