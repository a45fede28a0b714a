#include "capture/png_chunks.h"

#include <libdeflate.h>

#include <memory>

#include "platform/errors.h"

namespace qv {

namespace {

struct TCompressorFree {
  void operator()(libdeflate_compressor* AC) const { libdeflate_free_compressor(AC); }
};

// One compressor per encoding thread and level: making one costs more than a small part.
libdeflate_compressor* CompressorFor(int ALevel) {
  thread_local std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor;
  thread_local int level = -1;
  if (!compressor || level != ALevel) {
    compressor.reset(libdeflate_alloc_compressor(ALevel));
    level = ALevel;
    if (!compressor) throw EPlatformError("PNG: out of memory");
  }
  return compressor.get();
}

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

std::string PngFile(uint32_t AWidth, uint32_t AHeight, uint8_t AColourType,
                    const std::vector<uint8_t>& ARows, int ALevel) {
  // Level 0 still has to be a zlib stream: libdeflate's level 0 stores the data.
  libdeflate_compressor* compressor = CompressorFor(ALevel);
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, ARows.size()));
  const size_t packedSize = libdeflate_zlib_compress(compressor, ARows.data(), ARows.size(),
                                                     packed.data(), packed.size());
  if (packedSize == 0) throw EPlatformError("PNG: compression failed");
  std::string file(kPngSignature, 8);
  AppendPngHeader(file, AWidth, AHeight, AColourType);
  AppendPngChunk(file, "IDAT", packed.data(), packedSize);
  AppendPngChunk(file, "IEND", nullptr, 0);
  return file;
}

}  // namespace qv
