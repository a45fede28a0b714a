#include "capture/png_chunks.h"

#include <libdeflate.h>

namespace qv {

namespace {

void PutU32(uint8_t* AOut, uint32_t AValue) {
  AOut[0] = static_cast<uint8_t>(AValue >> 24);
  AOut[1] = static_cast<uint8_t>(AValue >> 16);
  AOut[2] = static_cast<uint8_t>(AValue >> 8);
  AOut[3] = static_cast<uint8_t>(AValue);
}

void AppendU32(std::string& AOut, uint32_t AValue) {
  uint8_t b[4];
  PutU32(b, AValue);
  AOut.append(reinterpret_cast<const char*>(b), 4);
}

}  // namespace

void AppendPngChunk(std::string& AOut, const char* AType, const uint8_t* AData, size_t ALength) {
  AppendU32(AOut, static_cast<uint32_t>(ALength));
  AOut.append(AType, 4);
  AOut.append(reinterpret_cast<const char*>(AData), ALength);
  uint32_t crc = libdeflate_crc32(0, AType, 4);
  // A null buffer asks libdeflate for the initial value, which would drop the type's CRC.
  if (ALength) crc = libdeflate_crc32(crc, AData, ALength);
  AppendU32(AOut, crc);
}

void AppendPngHeader(std::string& AOut, uint32_t AWidth, uint32_t AHeight, uint8_t AColourType) {
  uint8_t ihdr[13] = {};
  PutU32(ihdr, AWidth);
  PutU32(ihdr + 4, AHeight);
  ihdr[8] = 8;  // bits per sample
  ihdr[9] = AColourType;
  AppendPngChunk(AOut, "IHDR", ihdr, sizeof ihdr);
}

}  // namespace qv
