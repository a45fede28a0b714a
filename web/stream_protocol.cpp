#include "web/stream_protocol.h"

#include <algorithm>
#include <cstring>

#include "web/stream_reuse_model.h"

namespace qv {

namespace {

uint32_t Read32(std::string_view AText) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(AText[i]);
  return v;
}

bool IsQueryText(std::string_view AText) {
  if (AText.empty() || AText.size() > kMaxInputQueryBytes) return false;
  return std::all_of(AText.begin(), AText.end(), [](char c) { return c > 32 && c < 127; });
}

}  // namespace

std::optional<TPageMessage> ParsePageMessage(std::string_view ABytes) {
  if (ABytes.empty() || ABytes.size() > kMaxPageMessageBytes) return std::nullopt;
  TPageMessage message;
  const std::string_view rest = ABytes.substr(1);
  switch (static_cast<uint8_t>(ABytes[0])) {
    case static_cast<uint8_t>(TPageMessageKind::Ack):
      if (rest.size() != 4) return std::nullopt;
      message.Kind = TPageMessageKind::Ack;
      message.Serial = Read32(rest);
      return message;
    case static_cast<uint8_t>(TPageMessageKind::Mouse):
    case static_cast<uint8_t>(TPageMessageKind::Keyboard):
    case static_cast<uint8_t>(TPageMessageKind::Wheel):
      if (!IsQueryText(rest)) return std::nullopt;
      message.Kind = static_cast<TPageMessageKind>(ABytes[0]);
      message.Query = std::string(rest);
      return message;
    default:
      return std::nullopt;
  }
}

TUpdateWriter::TUpdateWriter(uint32_t ASerial, bool AWhole) {
  Put8(kUpdate);
  Put32(ASerial);
  Put8(AWhole ? kWhole : 0);
}

void TUpdateWriter::Put16(uint32_t AValue) {
  Put8(AValue & 0xff);
  Put8((AValue >> 8) & 0xff);
}

void TUpdateWriter::Put32(uint32_t AValue) {
  Put16(AValue & 0xffff);
  Put16(AValue >> 16);
}

void TUpdateWriter::PutRect(const TRect& ARect) {
  Put16(static_cast<uint32_t>(ARect.Left));
  Put16(static_cast<uint32_t>(ARect.Top));
  Put16(static_cast<uint32_t>(ARect.Width()));
  Put16(static_cast<uint32_t>(ARect.Height()));
}

void TUpdateWriter::WindowList(std::string_view ADocument) {
  Put8(static_cast<uint8_t>(TRecordKind::WindowList));
  Put32(static_cast<uint32_t>(ADocument.size()));
  FBytes.append(ADocument);
}

void TUpdateWriter::Window(uint32_t AHandle, const TBitmap& AImage, const TRegion& AArea,
                           TStreamReuseModel* AReuse) {
  if (AImage.PixelFormat() != TPixelFormat::pf32bit)
    throw EStreamUpdate("a window picture that is not 32 bits a pixel");
  const TRect bounds{0, 0, std::min(AImage.Width(), int32_t{65535}),
                     std::min(AImage.Height(), int32_t{65535})};
  // Tiles lie on a grid of the window, whatever the changed area's shape: the same picture
  // at the same place is cut into the same tiles again, which the page's cache may hold.
  const auto next = [](int32_t AValue) { return (AValue / kTileSide + 1) * kTileSide; };
  std::vector<TRect> tiles;
  for (const TRect& r : AArea.Rects()) {
    const TRect clipped = IntersectRect(r, bounds);
    for (int32_t y = clipped.Top; y < clipped.Bottom; y = next(y))
      for (int32_t x = clipped.Left; x < clipped.Right; x = next(x))
        tiles.push_back(
            TRect{x, y, std::min(next(x), clipped.Right), std::min(next(y), clipped.Bottom)});
  }
  if (tiles.empty()) return;
  Put8(static_cast<uint8_t>(TRecordKind::Window));
  Put32(AHandle);
  // The count is known once the tiles are written: a tile may take a store after its image.
  const size_t countAt = FBytes.size();
  Put32(0);
  uint32_t count = 0;
  for (const TRect& tile : tiles) count += Tile(AImage, tile, AReuse);
  for (int i = 0; i < 4; ++i) FBytes[countAt + i] = static_cast<char>((count >> (8 * i)) & 0xff);
}

void TUpdateWriter::Copies(uint32_t AHandle, const std::vector<TScrollMove>& ACopies) {
  if (ACopies.empty()) return;
  const TRect range{0, 0, 65536, 65536};
  for (const TScrollMove& copy : ACopies)
    if (IntersectRect(copy.Source, range) != copy.Source ||
        IntersectRect(copy.Destination(), range) != copy.Destination() || copy.Dy < -32768 ||
        copy.Dy > 32767)
      throw EStreamUpdate("a copy outside the coordinates of the format");
  Put8(static_cast<uint8_t>(TRecordKind::Window));
  Put32(AHandle);
  Put32(static_cast<uint32_t>(ACopies.size()));
  for (const TScrollMove& copy : ACopies) {
    Put8(static_cast<uint8_t>(TRecordKind::Copy));
    PutRect(copy.Source);
    Put16(0);
    Put16(static_cast<uint16_t>(static_cast<int16_t>(copy.Dy)));
  }
}

void TUpdateWriter::CacheOp(TRecordKind AKind, const TRect& ARect, uint16_t AId) {
  Put8(static_cast<uint8_t>(AKind));
  PutRect(ARect);
  Put16(AId);
}

uint32_t TUpdateWriter::Tile(const TBitmap& AImage, const TRect& ATile, TStreamReuseModel* AReuse) {
  // pf32bit: B, G, R, 0 per pixel.
  const uint8_t* first = AImage.ScanLine(ATile.Top) + size_t(ATile.Left) * 4;
  bool uniform = true;
  for (int32_t y = ATile.Top; y < ATile.Bottom && uniform; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ATile.Left) * 4;
    for (int32_t x = 0; x < ATile.Width(); ++x) {
      if (std::memcmp(row + size_t(x) * 4, first, 3) != 0) {
        uniform = false;
        break;
      }
    }
  }
  if (uniform) {
    Put8(static_cast<uint8_t>(TRecordKind::Fill));
    PutRect(ATile);
    Put8(first[2]);
    Put8(first[1]);
    Put8(first[0]);
    return 1;
  }
  if (!AReuse || !TStreamReuseModel::Keeps(ATile)) {
    TileImage(AImage, ATile);
    return 1;
  }
  // Pixels the page holds are named; others are sent and kept for next time.
  const TReuseKey key = AReuse->KeyOf(AImage, ATile);
  if (const auto id = AReuse->Find(key)) {
    Reuse(ATile, *id);
    return 1;
  }
  TileImage(AImage, ATile);
  Store(ATile, AReuse->Store(key));
  return 2;
}

void TUpdateWriter::TileImage(const TBitmap& AImage, const TRect& ATile) {
  Put8(static_cast<uint8_t>(TRecordKind::Image));
  PutRect(ATile);
  Put8(static_cast<uint8_t>(TImageFormat::RawRgb));
  const size_t bytes = size_t(ATile.Width()) * size_t(ATile.Height()) * 3;
  Put32(static_cast<uint32_t>(bytes));
  const size_t start = FBytes.size();
  FBytes.resize(start + bytes);
  char* out = FBytes.data() + start;
  for (int32_t y = ATile.Top; y < ATile.Bottom; ++y) {
    const uint8_t* row = AImage.ScanLine(y) + size_t(ATile.Left) * 4;
    for (int32_t x = 0; x < ATile.Width(); ++x) {
      *out++ = static_cast<char>(row[x * 4 + 2]);
      *out++ = static_cast<char>(row[x * 4 + 1]);
      *out++ = static_cast<char>(row[x * 4]);
    }
  }
}

}  // namespace qv
