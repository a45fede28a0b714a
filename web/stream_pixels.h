#pragma once
// The lossless pixels an update carries in its records, deflated in the stream's context
// (web/STREAM.md): raw R G B, or for a rectangle of at most 16 colours a palette with packed
// indices, a bit a pixel for two colours. The context then finds again what the stream
// sent before: the same glyph, the same background.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

constexpr int kMaxPaletteColours = 16;

// ARect of AImage (pf32bit, ARect inside it) as R, G, B bytes, rows top first.
std::string RgbPixels(const TBitmap& AImage, const TRect& ARect);

// ARect as u8 n, n colours (R, G, B), then column by column, left to right, the indices of
// the column's pixels top to bottom packed in PaletteBits(n) bits, the top pixel in the high
// bits, every column starting on a byte; nothing when it holds more than kMaxPaletteColours
// colours. n is at least 2. Columns, not rows: a glyph is then the same run of bytes
// wherever it stands on its line, which the context finds again.
std::optional<std::string> PalettePixels(const TBitmap& AImage, const TRect& ARect);

// Whether ARect holds at most kMaxPaletteColours colours.
bool FewColours(const TBitmap& AImage, const TRect& ARect);

// Bytes of PalettePixels for ACount colours over ARect.
size_t PaletteSize(const TRect& ARect, int ACount);

}  // namespace qv
