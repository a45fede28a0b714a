#pragma once
// The pieces every PNG file of ours is made of: the signature, and chunks with their
// length and CRC; and the whole file of rows made ready for compression.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

void AppendPngChunk(std::string& AOut, const char* AType, const uint8_t* AData, size_t ALength);
// IHDR of 8 bits a sample; AColourType 2 is RGB, 6 RGBA.
void AppendPngHeader(std::string& AOut, uint32_t AWidth, uint32_t AHeight, uint8_t AColourType);
// Signature, IHDR, ARows (every row behind its filter byte) compressed by libdeflate at
// ALevel (0 to 9) as one IDAT, and IEND. Raises EPlatformError when compression fails.
std::string PngFile(uint32_t AWidth, uint32_t AHeight, uint8_t AColourType,
                    const std::vector<uint8_t>& ARows, int ALevel);

}  // namespace qv
