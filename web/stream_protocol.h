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
  Image = 4,       // u16 x, y, w, h; u8 format; what the format holds
  Copy = 5,        // u16 x, y, w, h (the source); i16 dx, dy: moved within the window
  Reuse = 6,       // u16 x, y, w, h; u16 id: the page's cache entry id drawn there
  Store = 7,       // u16 x, y, w, h; u16 id: the window's pixels there enter the cache as id
};

enum class TImageFormat : uint8_t {
  Png = 2,      // u32 length; a PNG file (lossless), its bytes after the records
  Jpeg = 3,     // u32 length; a JPEG file (lossy: healed losslessly once the area rests), ditto
  Rgb = 5,      // w*h*3 bytes in the records: rows top first, R G B a pixel
  Palette = 6,  // in the records: u8 n (2..16), n R G B colours, packed indices (see
                // PaletteBits)
};

// Bits an index of a palette of ACount colours takes: 1, 2 or 4. The indices go column by
// column, each column starting on a byte, its top pixel in the high bits.
int PaletteBits(int ACount);

// The most a page inflates for one update; a larger one is malformed.
constexpr size_t kMaxInflatedUpdateBytes = size_t{64} << 20;

class TStreamDeflate;

// One update: a header (u8 flags: bit 0 the whole picture, the page whitens first; bit 1
// image files follow; then varints: the length of the records inflated, with bit 1 the
// length of the deflated records), the records deflated in the stream's context, then the
// PNG and JPEG files of the image records in their order. The serial is implicit: the n-th
// update of a stream is serial n.
class TUpdateWriter {
 public:
  static constexpr uint8_t kWhole = 1;
  static constexpr uint8_t kFiles = 2;

  explicit TUpdateWriter(bool AWhole);
  void WindowList(std::string_view ADocument);
  // Starts the record of one window: ACount operations follow (Fill, Image, Reuse, Store).
  void Window(uint32_t AHandle, uint32_t ACount);
  // Rectangles in window coordinates, at most 65535 on each side.
  void Fill(const TRect& ARect, uint8_t AR, uint8_t AG, uint8_t AB);
  // APixels: for Png and Jpeg the file (sent after the records), else what the format holds.
  void Image(const TRect& ARect, TImageFormat AFormat, std::string_view APixels);
  // The page's cache operations (the id of a TStreamReuseModel), within a window's record.
  void Reuse(const TRect& ARect, uint16_t AId) { CacheOp(TRecordKind::Reuse, ARect, AId); }
  void Store(const TRect& ARect, uint16_t AId) { CacheOp(TRecordKind::Store, ARect, AId); }
  // A window record of copies (scrolls), drawn in order; the page draws them before the
  // operations of the window's next record. Every rectangle within 0..65535, else
  // EStreamUpdate.
  void Copies(uint32_t AHandle, const std::vector<TScrollMove>& ACopies);
  // The records as they are before deflating, and the files that follow them.
  const std::string& Records() const { return FRecords; }
  const std::string& Files() const { return FFiles; }
  // Nothing to draw (no record, not the whole picture).
  bool Empty() const { return FRecords.empty() && !FWhole; }
  // The message, its records deflated in AContext (which every update of the stream goes
  // through, in the order they are sent).
  std::string Finish(TStreamDeflate& AContext);

 private:
  void Put8(uint8_t AValue) { FRecords.push_back(static_cast<char>(AValue)); }
  void Put16(uint32_t AValue);
  void Put32(uint32_t AValue);
  void PutRect(const TRect& ARect);
  void CacheOp(TRecordKind AKind, const TRect& ARect, uint16_t AId);

  bool FWhole;
  std::string FRecords;
  std::string FFiles;
};

}  // namespace qv
