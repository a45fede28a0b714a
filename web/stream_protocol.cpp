#include "web/stream_protocol.h"

#include <algorithm>

#include "web/stream_deflate.h"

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

int PaletteBits(int ACount) {
  return ACount <= 2 ? 1 : ACount <= 4 ? 2 : 4;
}

TUpdateWriter::TUpdateWriter(bool AWhole) : FWhole(AWhole) {}

namespace {

void PutVarint(std::string& AOut, uint64_t AValue) {
  while (AValue >= 0x80) {
    AOut.push_back(static_cast<char>(0x80 | (AValue & 0x7f)));
    AValue >>= 7;
  }
  AOut.push_back(static_cast<char>(AValue));
}

}  // namespace

std::string TUpdateWriter::Finish(TStreamDeflate& AContext) {
  if (FRecords.size() > kMaxInflatedUpdateBytes)
    throw EStreamUpdate("an update larger than a page inflates");
  // An update without records needs no flush: its header alone says so.
  const std::string deflated = FRecords.empty() ? std::string() : AContext.Flush(FRecords);
  std::string out;
  out.reserve(deflated.size() + FFiles.size() + 12);
  out.push_back(static_cast<char>((FWhole ? kWhole : 0) | (FFiles.empty() ? 0 : kFiles)));
  PutVarint(out, FRecords.size());
  if (!FFiles.empty()) PutVarint(out, deflated.size());
  out += deflated;
  out += FFiles;
  return out;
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
  FRecords.append(ADocument);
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

void TUpdateWriter::Window(uint32_t AHandle, uint32_t ACount) {
  Put8(static_cast<uint8_t>(TRecordKind::Window));
  Put32(AHandle);
  Put32(ACount);
}

void TUpdateWriter::Fill(const TRect& ARect, uint8_t AR, uint8_t AG, uint8_t AB) {
  Put8(static_cast<uint8_t>(TRecordKind::Fill));
  PutRect(ARect);
  Put8(AR);
  Put8(AG);
  Put8(AB);
}

void TUpdateWriter::Image(const TRect& ARect, TImageFormat AFormat, std::string_view APixels) {
  Put8(static_cast<uint8_t>(TRecordKind::Image));
  PutRect(ARect);
  Put8(static_cast<uint8_t>(AFormat));
  if (AFormat == TImageFormat::Png || AFormat == TImageFormat::Jpeg) {
    // Compressed already: deflating them again costs time for nothing.
    Put32(static_cast<uint32_t>(APixels.size()));
    FFiles.append(APixels);
  } else {
    FRecords.append(APixels);
  }
}

}  // namespace qv
