// The operations of a stream update chosen by the pixels, read back by a reader written
// here from web/STREAM.md with the tests' strict PNG and JPEG decoders, and the record of
// what went out as JPEG until it is healed.
#include "web/stream_encode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/encode_pool.h"
#include "capture/part_job.h"
#include "capture/part_memo.h"
#include "strict_image_decoder.h"
#include "web/stream_deflate.h"
#include "web/stream_encode_heal.h"
#include "web/stream_protocol.h"

namespace qv {
namespace {

constexpr uint8_t kFill = 3, kImage = 4, kReuse = 6, kStore = 7, kPng = 2, kJpeg = 3, kRgb = 5,
                  kPalette = 6;

// One update as the page reads it: its records inflated in the stream's context, and the
// files after them.
struct TSent {
  std::string Wire;
  bool Whole = false;
  std::string Records, Files;
};

// The page's side of the stream's compression context: one raw inflate stream (zlib) for all
// the updates of a stream, each completed with the 00 00 ff ff its sync flush left off and
// inflating to exactly the length its header announces.
class TContextReader {
 public:
  TContextReader() {
    if (inflateInit2(&FZ, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  }
  ~TContextReader() { inflateEnd(&FZ); }
  TContextReader(const TContextReader&) = delete;
  TContextReader& operator=(const TContextReader&) = delete;

  TSent Read(const std::string& AWire) {
    TSent sent;
    sent.Wire = AWire;
    size_t p = 0;
    auto u8 = [&] {
      if (p >= AWire.size()) throw std::runtime_error("a header cut short");
      return static_cast<uint8_t>(AWire[p++]);
    };
    auto varint = [&] {
      uint64_t v = 0;
      for (int shift = 0; shift < 35; shift += 7) {
        const uint8_t b = u8();
        v |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
      }
      throw std::runtime_error("a varint too long");
    };
    const uint8_t flags = u8();
    if (flags & ~3) throw std::runtime_error("unknown flags");
    sent.Whole = flags & 1;
    const uint64_t inflated = varint();
    const uint64_t deflated = (flags & 2) ? varint() : AWire.size() - p;
    if (deflated > AWire.size() - p) throw std::runtime_error("records cut short");
    std::string in = AWire.substr(p, deflated) + std::string("\0\0\xff\xff", 4);
    sent.Files = AWire.substr(p + deflated);
    if (!(flags & 2) && !sent.Files.empty()) throw std::runtime_error("files not announced");
    if (inflated == 0) {
      if (deflated != 0) throw std::runtime_error("deflated bytes for no records");
      return sent;
    }
    sent.Records.assign(inflated + 1, '\0');
    FZ.next_in = reinterpret_cast<Bytef*>(in.data());
    FZ.avail_in = static_cast<uInt>(in.size());
    FZ.next_out = reinterpret_cast<Bytef*>(sent.Records.data());
    FZ.avail_out = static_cast<uInt>(sent.Records.size());
    const int rc = inflate(&FZ, Z_SYNC_FLUSH);
    const size_t got = sent.Records.size() - FZ.avail_out;
    if (rc != Z_OK || FZ.avail_in != 0 || got != inflated)
      throw std::runtime_error("records that do not inflate to their announced length");
    sent.Records.resize(inflated);
    return sent;
  }

 private:
  z_stream FZ{};
};

// The page's picture cache as the format describes it: id -> the pixels a store kept.
struct TReadCache {
  struct TEntry {
    int W = 0, H = 0;
    std::vector<uint8_t> Rgb;
  };
  std::map<int, TEntry> Entries;
};

// One window's record replayed onto an RGB picture (0 where nothing was drawn, or ABefore);
// reuses and stores through ACache.
struct TReplay {
  int Fills = 0, Rgbs = 0, Pngs = 0, Jpegs = 0, Reuses = 0, Stores = 0;
  int Palettes[3] = {};  // of 2, 4 and 16 colours
  int Lossless() const { return Rgbs + Palettes[0] + Palettes[1] + Palettes[2]; }
  std::vector<TRect> JpegRects;
  std::vector<uint8_t> Rgb;
};

// A palette image's pixels (u8 n, n colours, columns of packed indices) as R G B.
std::vector<uint8_t> PaletteRgb(const std::string& ARecords, size_t& AP, int AW, int AH) {
  if (AP >= ARecords.size()) throw std::runtime_error("a palette cut short");
  const int n = static_cast<uint8_t>(ARecords[AP]);
  if (n < 2 || n > 16) throw std::runtime_error("a palette of " + std::to_string(n));
  const int bits = n <= 2 ? 1 : n <= 4 ? 2 : 4;
  const size_t columnBytes = (size_t(AH) * bits + 7) / 8;
  const size_t size = 1 + size_t(n) * 3 + columnBytes * AW;
  if (AP + size > ARecords.size()) throw std::runtime_error("a palette cut short");
  const auto* colours = reinterpret_cast<const uint8_t*>(ARecords.data() + AP + 1);
  const auto* columns = colours + n * 3;
  std::vector<uint8_t> rgb(size_t(AW) * AH * 3);
  for (int x = 0; x < AW; ++x)
    for (int y = 0; y < AH; ++y) {
      const int shift = 8 - bits - (y % (8 / bits)) * bits;
      const int i =
          (columns[size_t(x) * columnBytes + y / (8 / bits)] >> shift) & ((1 << bits) - 1);
      if (i >= n) throw std::runtime_error("an index past the palette");
      std::memcpy(&rgb[(size_t(y) * AW + x) * 3], colours + i * 3, 3);
    }
  AP += size;
  return rgb;
}

TReplay Replay(const TSent& ASent, int AWidth, int AHeight, TReadCache* ACache = nullptr,
               const std::vector<uint8_t>* ABefore = nullptr) {
  TReplay out;
  out.Rgb.assign(size_t(AWidth) * AHeight * 3, 0);
  if (ABefore) out.Rgb = *ABefore;
  const std::string& ABytes = ASent.Records;
  size_t p = 0, files = 0;
  auto need = [&](size_t n) {
    if (p + n > ABytes.size()) throw std::runtime_error("update cut short");
  };
  auto u8 = [&] {
    need(1);
    return static_cast<uint8_t>(ABytes[p++]);
  };
  auto u16 = [&] {
    uint32_t lo = u8();
    return lo | uint32_t(u8()) << 8;
  };
  auto u32 = [&] {
    uint32_t lo = u16();
    return lo | u16() << 16;
  };
  if (p == ABytes.size() && ASent.Files.empty()) return out;
  if (u8() != 2) throw std::runtime_error("not a window record");
  u32();
  const uint32_t count = u32();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t op = u8();
    const int x = u16(), y = u16(), w = u16(), h = u16();
    if (w == 0 || h == 0 || x + w > AWidth || y + h > AHeight)
      throw std::runtime_error("outside the window");
    if (op == kFill) {
      const uint8_t rgb[3] = {u8(), u8(), u8()};
      for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
          std::memcpy(&out.Rgb[(size_t(yy) * AWidth + xx) * 3], rgb, 3);
      ++out.Fills;
      continue;
    }
    if ((op == kReuse || op == kStore) && ACache) {
      const int id = u16();
      if (id >= 1024 || w > 64 || h > 64)
        throw std::runtime_error("a cache id or size out of range");
      if (op == kStore) {
        TReadCache::TEntry& entry = ACache->Entries[id];
        entry = {w, h, {}};
        for (int yy = y; yy < y + h; ++yy) {
          const uint8_t* row = &out.Rgb[(size_t(yy) * AWidth + x) * 3];
          entry.Rgb.insert(entry.Rgb.end(), row, row + size_t(w) * 3);
        }
        ++out.Stores;
      } else {
        const auto it = ACache->Entries.find(id);
        if (it == ACache->Entries.end() || it->second.W != w || it->second.H != h)
          throw std::runtime_error("a reuse of what the cache does not hold");
        for (int yy = 0; yy < h; ++yy)
          std::memcpy(&out.Rgb[(size_t(y + yy) * AWidth + x) * 3],
                      &it->second.Rgb[size_t(yy) * w * 3], size_t(w) * 3);
        ++out.Reuses;
      }
      continue;
    }
    if (op != kImage) throw std::runtime_error("unknown operation");
    const uint8_t format = u8();
    test::TDecoded d;
    if (format == kPng || format == kJpeg) {
      const uint32_t n = u32();
      if (files + n > ASent.Files.size()) throw std::runtime_error("a file cut short");
      const std::string file = ASent.Files.substr(files, n);
      files += n;
      if (format == kPng) {
        d = test::DecodePng(file);
        ++out.Pngs;
      } else {
        d = test::DecodeJpeg(file);
        ++out.Jpegs;
        out.JpegRects.push_back(TRect{x, y, x + w, y + h});
      }
    } else if (format == kRgb) {
      need(size_t(w) * h * 3);
      d = {w, h, 3,
           std::vector<uint8_t>(ABytes.begin() + p, ABytes.begin() + p + size_t(w) * h * 3)};
      p += size_t(w) * h * 3;
      ++out.Rgbs;
    } else if (format == kPalette) {
      const int n = static_cast<uint8_t>(ABytes.at(p));
      d = {w, h, 3, PaletteRgb(ABytes, p, w, h)};
      ++out.Palettes[n <= 2 ? 0 : n <= 4 ? 1 : 2];
    } else {
      throw std::runtime_error("unknown format");
    }
    if (d.Width != w || d.Height != h || d.Components != 3)
      throw std::runtime_error("an image of another size than its rectangle");
    for (int yy = 0; yy < h; ++yy)
      std::memcpy(&out.Rgb[(size_t(y + yy) * AWidth + x) * 3], &d.Rgb[size_t(yy) * w * 3],
                  size_t(w) * 3);
  }
  if (p != ABytes.size()) throw std::runtime_error("bytes after the record");
  if (files != ASent.Files.size()) throw std::runtime_error("files after the records");
  return out;
}

void Paint(TBitmap& ABitmap, const TRect& ARect, uint8_t AR, uint8_t AG, uint8_t AB) {
  for (int y = ARect.Top; y < ARect.Bottom; ++y)
    for (int x = ARect.Left; x < ARect.Right; ++x) {
      uint8_t* px = ABitmap.ScanLine(y) + x * 4;
      px[0] = AB;
      px[1] = AG;
      px[2] = AR;
    }
}

// Dark glyph-like strokes on white: two colours in runs.
void Text(TBitmap& ABitmap, const TRect& ARect) {
  Paint(ABitmap, ARect, 255, 255, 255);
  for (int y = ARect.Top + 2; y < ARect.Bottom - 2; y += 14)
    for (int x = ARect.Left + 1; x + 6 < ARect.Right; x += 9) {
      Paint(ABitmap, {x, y, x + 1, std::min(y + 10, ARect.Bottom)}, 20, 20, 20);
      Paint(ABitmap, {x, y + (x % 7), x + 6, y + (x % 7) + 1}, 20, 20, 20);
    }
}

// A gradient with grain: what a photo looks like to the encoder.
void Photo(TBitmap& ABitmap, const TRect& ARect) {
  unsigned seed = 12345;
  for (int y = ARect.Top; y < ARect.Bottom; ++y)
    for (int x = ARect.Left; x < ARect.Right; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int(seed >> 16) % 9 - 4;
      Paint(ABitmap, {x, y, x + 1, y + 1}, uint8_t(std::clamp(x + grain, 0, 255)),
            uint8_t(std::clamp(2 * y + grain, 0, 255)), uint8_t(std::clamp(128 - grain, 0, 255)));
    }
}

// The gradient of the browser tests' test window: smooth, no grain.
void Gradient(TBitmap& ABitmap, const TRect& ARect) {
  for (int y = ARect.Top; y < ARect.Bottom; ++y)
    for (int x = ARect.Left; x < ARect.Right; ++x) {
      const int r = x * 255 / 299, g = y * 255 / 239;
      Paint(ABitmap, {x, y, x + 1, y + 1}, uint8_t(r), uint8_t(g), uint8_t(255 - (r + g) / 2));
    }
}

TEST(StreamTileLook, TellsFillsTextAndPhotos) {
  TBitmap image(320, 240);
  Paint(image, {0, 0, 64, 64}, 7, 8, 9);
  Text(image, {64, 0, 128, 64});
  Photo(image, {128, 0, 192, 64});
  Gradient(image, {0, 64, 300, 240});
  const struct {
    const char* What;
    TRect Rect;
    TTileKind Kind;
  } kCases[] = {
      {"one colour", {0, 0, 64, 64}, TTileKind::Fill},
      {"one colour, one pixel", {5, 5, 6, 6}, TTileKind::Fill},
      {"text", {64, 0, 128, 64}, TTileKind::Lossless},
      {"photo", {128, 0, 192, 64}, TTileKind::Photo},
      {"photo too small to pay as JPEG", {128, 0, 158, 30}, TTileKind::Lossless},
      {"gradient", {64, 128, 128, 192}, TTileKind::Photo},
      {"text beside a fill", {32, 0, 96, 64}, TTileKind::Lossless},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    const TTileLook look = LookAtTile(image, c.Rect);
    EXPECT_EQ(look.Kind, c.Kind);
    if (c.Kind == TTileKind::Fill) {
      EXPECT_EQ(look.R, 7);
      EXPECT_EQ(look.G, 8);
      EXPECT_EQ(look.B, 9);
    }
  }
}

class StreamEncoder : public ::testing::Test {
 protected:
  TSent Encode(const TBitmap& AImage, const TRegion& AArea, bool APhotos,
               const TRegion& ALossless = TRegion(), TRegion* ALossy = nullptr,
               TStreamReuseModel* AReuse = nullptr) {
    TStreamEncoding encoding;
    encoding.Photos = APhotos;
    encoding.Jpeg.JpgQuality = 80;
    TWindowEncoder encoder(AImage, encoding, Pool, Memo, AReuse);
    encoder.Add(AArea, false);
    encoder.Add(ALossless, true);
    TUpdateWriter writer(false);
    encoder.Write(writer, 5);
    if (ALossy) *ALossy = encoder.LossyArea();
    // Every update goes through the page's reader as it is made: the context is one.
    return writer.Empty() ? TSent() : Reader.Read(writer.Finish(Context));
  }

  static void ExpectExact(const TBitmap& AImage, const TReplay& AGot, const TRegion& AArea) {
    TRegion outside(TRect{0, 0, AImage.Width(), AImage.Height()});
    outside.Subtract(AArea);
    for (int y = 0; y < AImage.Height(); ++y)
      for (int x = 0; x < AImage.Width(); ++x) {
        const uint8_t* px = AImage.ScanLine(y) + x * 4;
        const uint8_t* rgb = &AGot.Rgb[(size_t(y) * AImage.Width() + x) * 3];
        TRegion here(TRect{x, y, x + 1, y + 1});
        here.Intersect(outside);
        const bool drawn = here.IsEmpty();
        const uint8_t want[3] = {drawn ? px[2] : uint8_t(0), drawn ? px[1] : uint8_t(0),
                                 drawn ? px[0] : uint8_t(0)};
        ASSERT_EQ(std::memcmp(rgb, want, 3), 0) << "pixel " << x << "," << y;
      }
  }

  TEncodePool Pool{2};
  TPartMemo Memo{size_t{4} << 20};
  TStreamDeflate Context;
  TContextReader Reader;
};

TEST_F(StreamEncoder, LosslessCarriesTheExactPixelsOfTheAreaOnly) {
  TBitmap image(300, 200);
  Paint(image, {0, 0, 300, 200}, 10, 200, 30);
  Text(image, {0, 100, 300, 160});
  Photo(image, {150, 0, 300, 100});
  TRegion area(TRect{0, 0, 300, 200});
  area.Subtract(TRect{0, 0, 20, 10});  // a hole that must stay undrawn
  TRegion lossy;
  const TReplay got = Replay(Encode(image, area, false, TRegion(), &lossy), 300, 200);
  EXPECT_GT(got.Fills, 0);
  EXPECT_GT(got.Pngs, 0);  // text, and the photo without JPEG
  EXPECT_EQ(got.Jpegs, 0);
  EXPECT_TRUE(lossy.IsEmpty());
  ExpectExact(image, got, area);
}

TEST_F(StreamEncoder, PhotosGoAsJpegAndOnlyThey) {
  TBitmap image(320, 192);
  Paint(image, {0, 0, 320, 192}, 240, 240, 240);
  Text(image, {0, 0, 128, 192});
  Photo(image, {128, 0, 320, 128});
  const TRegion area(TRect{0, 0, 320, 192});
  TRegion lossy;
  const TReplay got = Replay(Encode(image, area, true, TRegion(), &lossy), 320, 192);
  // The photo's two bands, each one JPEG across its three tiles.
  EXPECT_EQ(got.Jpegs, 2);
  EXPECT_EQ(lossy, TRegion(TRect{128, 0, 320, 128}));
  TRegion jpegs;
  for (const TRect& r : got.JpegRects) jpegs.Union(r);
  EXPECT_EQ(jpegs, lossy);
  // Near the photo's pixels, exact everywhere else.
  long long error = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 128; x < 320; ++x)
      for (int c = 0; c < 3; ++c)
        error += std::abs(int(image.ScanLine(y)[x * 4 + 2 - c]) -
                          int(got.Rgb[(size_t(y) * 320 + x) * 3 + c]));
  EXPECT_LT(error / (128 * 192 * 3), 4);
  TRegion exact(area);
  exact.Subtract(lossy);
  TReplay rest = got;
  for (int y = 0; y < 128; ++y)
    for (int x = 128; x < 320; ++x) std::memset(&rest.Rgb[(size_t(y) * 320 + x) * 3], 0, 3);
  ExpectExact(image, rest, exact);

  // Healed: the same area sent losslessly is exact.
  const TReplay healed = Replay(Encode(image, TRegion(), true, lossy, &lossy), 320, 192);
  EXPECT_EQ(healed.Jpegs, 0);
  EXPECT_EQ(healed.Pngs, 2);
  EXPECT_TRUE(lossy.IsEmpty());
  ExpectExact(image, healed, TRegion(TRect{128, 0, 320, 128}));
}

TEST_F(StreamEncoder, FewOperations) {
  TBitmap image(400, 300);
  Paint(image, {0, 0, 400, 300}, 255, 255, 255);
  Paint(image, {64, 64, 256, 256}, 200, 30, 30);
  Text(image, {0, 260, 400, 280});
  const struct {
    const char* What;
    TRect Rect;
    int Fills, Lossless, Pngs;
  } kCases[] = {
      {"a recolour is one fill", {64, 64, 256, 256}, 1, 0, 0},
      // The changed area a pixel larger than the recolour on every side: its edges peeled.
      {"a recolour and its surroundings are fills", {63, 63, 257, 257}, 5, 0, 0},
      {"a recolour and a row above it are two fills", {64, 63, 256, 256}, 2, 0, 0},
      {"a line of text is one palette", {0, 260, 400, 280}, 0, 1, 0},
      {"a typed glyph is a palette of its size", {9, 262, 28, 276}, 0, 1, 0},
      {"a short word is a palette", {0, 260, 48, 280}, 0, 1, 0},
      // A band of white, then two bands of white, red and white.
      {"fills of a colour in a row merge", {0, 0, 320, 192}, 7, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    const TReplay got = Replay(Encode(image, TRegion(c.Rect), true), 400, 300);
    EXPECT_EQ(got.Fills, c.Fills);
    EXPECT_EQ(got.Lossless(), c.Lossless);
    EXPECT_EQ(got.Pngs, c.Pngs);
    EXPECT_EQ(got.Jpegs, 0);
    ExpectExact(image, got, TRegion(c.Rect));
  }
  // Nothing to draw: nothing to send.
  EXPECT_TRUE(Encode(image, TRegion(), true).Wire.empty());
  EXPECT_TRUE(Encode(image, TRegion(TRect{500, 500, 600, 600}), true).Wire.empty());
}

TEST_F(StreamEncoder, TakesTheLongPollsPngFromTheMemoUnlessAPaletteFits) {
  TBitmap image(400, 100);
  Photo(image, {0, 0, 400, 50});
  Text(image, {0, 50, 400, 92});  // its strokes reach 6 rows below a line's start
  // What the capture pass made for the long-poll (png=true): a photo's line is that PNG, a
  // line of text a palette in the records, far fewer bytes than its PNG.
  const struct {
    const char* What;
    TRect Line;
    bool Png;
  } kCases[] = {{"photo", {0, 20, 400, 40}, true}, {"text", {0, 60, 400, 80}, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    TPartJob pass(c.Line, TPartSettings{false, 80, jf24Bit, false}, Memo);
    pass.Run(image);
    ASSERT_FALSE(pass.Error());
    const uint64_t hits = Memo.Hits();
    const TSent sent = Encode(image, TRegion(c.Line), false);
    const TReplay got = Replay(sent, 400, 100);
    EXPECT_EQ(Memo.Hits(), hits + (c.Png ? 1 : 0));
    EXPECT_EQ(sent.Files == pass.Part()->Stream(), c.Png);
    EXPECT_EQ(got.Lossless(), c.Png ? 0 : 1);
    if (!c.Png) {
      EXPECT_LT(sent.Wire.size() * 2, pass.Part()->Stream().size());
    }
    ExpectExact(image, got, TRegion(c.Line));
  }

  // A recolour a pixel larger than its square is mostly one colour: fills, not the PNG.
  TBitmap square(300, 300);
  Paint(square, {0, 0, 300, 300}, 255, 255, 255);
  Paint(square, {64, 64, 256, 256}, 200, 0, 0);
  const TRect changed{64, 64, 257, 257};
  TPartJob squarePass(changed, TPartSettings{false, 80, jf24Bit, false}, Memo);
  squarePass.Run(square);
  ASSERT_FALSE(squarePass.Error());
  const TReplay got = Replay(Encode(square, TRegion(changed), false), 300, 300);
  // Its edges peeled: the white last row, the white column, the red square.
  EXPECT_EQ(got.Fills, 3);
  EXPECT_EQ(got.Pngs + got.Lossless(), 0);
  ExpectExact(square, got, TRegion(changed));
}

TEST_F(StreamEncoder, ATileMostlyOfOneColourIsAFillUnderASmallImage) {
  // A recolour whose changed rectangle begins a pixel above and left of the new square, with
  // a dot of two colours in it: no tile is one colour; those along the edges peel into fills, the
  // one with the dot is a fill under a small image of it.
  TBitmap image(300, 300);
  Paint(image, {0, 0, 300, 300}, 255, 255, 255);
  Paint(image, {65, 65, 257, 257}, 200, 0, 0);
  Paint(image, {150, 150, 152, 153}, 0, 0, 0);
  Paint(image, {152, 150, 153, 153}, 0, 0, 255);
  const TRect changed{64, 64, 257, 257};
  const TSent sent = Encode(image, TRegion(changed), false);
  const TReplay got = Replay(sent, 300, 300);
  EXPECT_EQ(got.Pngs + got.Lossless(), 1);
  EXPECT_LT(sent.Wire.size(), 400u);
  ExpectExact(image, got, TRegion(changed));
}

// Vertical stripes of ACount colours, a pixel each.
void Stripes(TBitmap& ABitmap, const TRect& ARect, int ACount) {
  for (int x = ARect.Left; x < ARect.Right; ++x) {
    const int i = (x - ARect.Left) % ACount;
    Paint(ABitmap, {x, ARect.Top, x + 1, ARect.Bottom}, uint8_t(i * 13), uint8_t(255 - i * 5),
          uint8_t(i * 97));
  }
}

TEST_F(StreamEncoder, FewColoursGoAsPalettesOfTheirSizeInTheRecords) {
  const struct {
    const char* What;
    int Colours;
    TRect Rect;
    int Palette;  // index into TReplay::Palettes, -1: none
    bool Rgb, Png;
  } kCases[] = {
      {"two colours", 2, {0, 0, 31, 20}, 0, false, false},
      {"three colours", 3, {0, 0, 31, 20}, 1, false, false},
      {"four colours", 4, {0, 0, 33, 19}, 1, false, false},
      {"five colours", 5, {0, 0, 30, 20}, 2, false, false},
      {"sixteen colours", 16, {0, 0, 35, 17}, 2, false, false},
      {"seventeen colours, small", 17, {0, 0, 30, 20}, -1, true, false},
      {"seventeen colours, large", 17, {0, 0, 64, 40}, -1, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    TBitmap image(100, 60);
    Paint(image, {0, 0, 100, 60}, 255, 255, 255);
    Stripes(image, c.Rect, c.Colours);
    const TReplay got = Replay(Encode(image, TRegion(c.Rect), false), 100, 60);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.Palettes[i], i == c.Palette ? 1 : 0) << i;
    EXPECT_EQ(got.Rgbs, c.Rgb ? 1 : 0);
    EXPECT_EQ(got.Pngs, c.Png ? 1 : 0);
    ExpectExact(image, got, TRegion(c.Rect));
  }
}

// Many updates through the one context, read by the one reader: each is exact, and what the
// stream sent before (a glyph typed again, the same window record) costs far fewer bytes.
TEST_F(StreamEncoder, TheContextCarriesAcrossUpdates) {
  TBitmap image(400, 40);
  Paint(image, {0, 0, 400, 40}, 255, 255, 255);
  std::vector<size_t> sizes;
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE(n);
    // Glyphs of a few shapes typed one after another along a line; every tenth update a
    // picture of 16 colours.
    const TRect glyph{(n % 50) * 8, 10, (n % 50) * 8 + 7, 24};
    Paint(image, glyph, 255, 255, 255);
    Text(image, {glyph.Left - (n % 3), glyph.Top, glyph.Right, glyph.Bottom});
    if (n % 10 == 9) Stripes(image, glyph, 16);
    const TReplay got = Replay(Encode(image, TRegion(glyph), false), 400, 40);
    ExpectExact(image, got, TRegion(glyph));
    sizes.push_back(Encode(image, TRegion(glyph), false).Wire.size());
  }
  // The same glyph again, right after it was sent: a few bytes.
  for (size_t n = 0; n < sizes.size(); ++n) EXPECT_LT(sizes[n], 16u) << n;
  // A reader that missed an update cannot follow: each stream needs its own context.
  TContextReader fresh;
  EXPECT_THROW(
      {
        const TSent late = fresh.Read(Encode(image, TRegion(TRect{0, 10, 7, 24}), false).Wire);
        Replay(late, 400, 40);
      },
      std::runtime_error);
}

TEST_F(StreamEncoder, RefusesAPictureThatIsNot32Bits) {
  TBitmap image(10, 10, TPixelFormat::pf24bit);
  EXPECT_THROW(TWindowEncoder(image, TStreamEncoding(), Pool, Memo), EStreamUpdate);
}

using namespace std::chrono_literals;
using TClock = TStreamHeal::TClock;

TEST(StreamHealRecord, AnAreaIsDueOnceItHasRested) {
  TStreamHeal heal(300ms);
  const TClock::time_point t0{};
  EXPECT_FALSE(heal.NextDue());
  heal.SentLossy(1, TRegion(TRect{0, 0, 100, 100}), t0);
  heal.SentLossy(2, TRegion(TRect{0, 0, 10, 10}), t0 + 100ms);
  EXPECT_EQ(heal.NextDue(), t0 + 300ms);
  EXPECT_FALSE(heal.AnyDue(t0 + 299ms));
  EXPECT_TRUE(heal.TakeDue(1, t0 + 299ms).IsEmpty());
  // Changed again: that part is sent anew, not healed.
  heal.Changed(1, TRegion(TRect{0, 0, 100, 50}));
  EXPECT_TRUE(heal.AnyDue(t0 + 300ms));
  EXPECT_EQ(heal.TakeDue(1, t0 + 300ms), TRegion(TRect{0, 50, 100, 100}));
  EXPECT_TRUE(heal.TakeDue(1, t0 + 300ms).IsEmpty());
  EXPECT_EQ(heal.NextDue(), t0 + 400ms);
  // A closed window's areas are forgotten.
  heal.Keep({1});
  EXPECT_TRUE(heal.Empty());
  // Changed completely: nothing left.
  heal.SentLossy(3, TRegion(TRect{0, 0, 10, 10}), t0);
  heal.Changed(3, TRegion(TRect{0, 0, 20, 20}));
  EXPECT_TRUE(heal.Empty());
}

TEST(StreamHealRecord, StaysBoundedAndHealsWhatItMerges) {
  TStreamHeal heal(300ms);
  const TClock::time_point t0{};
  // Many areas of one window: the oldest merge, none is lost.
  TRegion all;
  for (int i = 0; i < 40; ++i) {
    const TRect r{i * 3, i * 3, i * 3 + 2, i * 3 + 2};
    all.Union(r);
    heal.SentLossy(1, TRegion(r), t0 + std::chrono::milliseconds(i));
  }
  TRegion due = heal.TakeDue(1, t0 + 340ms);
  EXPECT_TRUE(heal.Empty());
  TRegion missing(all);
  missing.Subtract(due);
  EXPECT_TRUE(missing.IsEmpty());
}

// Cells of the window's grid the page holds are named, the rest drawn and stored at the end
// of the record; the picture is exact either way.
TEST_F(StreamEncoder, PixelsThePageHoldsAreNamedAndStillExact) {
  // 192 x 100: three columns of cells of 64 x 64 over 64 x 36, none of one colour; the first
  // and third cells of the top row are alike.
  TBitmap first(192, 100), second(192, 100);
  for (TBitmap* b : {&first, &second}) Paint(*b, {0, 0, 192, 100}, 200, 200, 200);
  for (int x : {0, 128}) Paint(first, {x + 10, 10, x + 20, 20}, 255, 0, 0);
  Paint(first, {70, 10, 80, 20}, 0, 255, 0);
  Paint(first, {5, 70, 180, 72}, 0, 0, 255);
  Text(second, {0, 0, 192, 100});
  const TRect all{0, 0, 192, 100};
  TStreamReuseModel model(99);
  TReadCache cache;
  const auto encode = [&](const TBitmap& AImage, const TRect& AArea, TStreamReuseModel* AModel) {
    const TSent sent = Encode(AImage, TRegion(AArea), false, TRegion(), nullptr, AModel);
    TReplay got = Replay(sent, 192, 100, &cache);
    ExpectExact(AImage, got, TRegion(AArea));
    return std::make_pair(got, sent.Wire.size());
  };

  // The first sight: pixels, every cell stored (the third under the first's id).
  const auto [a, aBytes] = encode(first, all, &model);
  EXPECT_EQ(a.Reuses, 0);
  EXPECT_EQ(a.Stores, 6);
  EXPECT_EQ(model.Size(), 5u);
  // Another picture, then the first again: all of it named.
  const auto [b, bBytes] = encode(second, all, &model);
  EXPECT_EQ(b.Reuses, 0);
  const auto [c, cBytes] = encode(first, all, &model);
  EXPECT_EQ(c.Reuses, 6);
  EXPECT_EQ(c.Fills + c.Lossless() + c.Pngs + c.Jpegs + c.Stores, 0);
  EXPECT_LT(cBytes, 6u + 9u + 6u * 11u + 1u);
  // A changed area of another shape is cut on the same grid: its whole cells are named.
  encode(second, all, &model);
  const auto [e, eBytes] = encode(first, {5, 3, 192, 100}, &model);
  EXPECT_EQ(e.Reuses, 2);  // the bottom row's cells at 64 and 128
  // Without a model nothing is named or kept.
  const auto [d, dBytes] = encode(first, all, nullptr);
  EXPECT_EQ(d.Reuses + d.Stores, 0);
}

TEST_F(StreamEncoder, SmallCellsAndJpegAreNeverStored) {
  TStreamReuseModel model(5);
  TReadCache cache;
  // 64 x 4 = 256 pixels: deflated for about what a store costs.
  TBitmap strip(70, 4);
  Paint(strip, {0, 0, 70, 4}, 50, 50, 50);
  Paint(strip, {1, 1, 2, 2}, 0, 0, 0);
  for (int round = 0; round < 2; ++round) {
    const TReplay got =
        Replay(Encode(strip, TRegion(TRect{0, 0, 70, 4}), false, TRegion(), nullptr, &model), 70, 4,
               &cache);
    EXPECT_EQ(got.Stores + got.Reuses, 0);
  }
  // A photo as JPEG is not kept; healed, it is.
  TBitmap photo(128, 128);
  Photo(photo, {0, 0, 128, 128});
  TRegion lossy;
  const TReplay jpeg =
      Replay(Encode(photo, TRegion(TRect{0, 0, 128, 128}), true, TRegion(), &lossy, &model), 128,
             128, &cache);
  EXPECT_GT(jpeg.Jpegs, 0);
  EXPECT_EQ(jpeg.Stores, 0);
  const TReplay healed =
      Replay(Encode(photo, TRegion(), true, lossy, nullptr, &model), 128, 128, &cache);
  ASSERT_FALSE(lossy.IsEmpty());
  EXPECT_GT(healed.Stores, 0);
  ExpectExact(photo, healed, lossy);
}

// More distinct cells than the cache holds, seen again in turns: the page's cache, which only
// follows the stores, always holds what a reuse names (the reader raises otherwise), and the
// pictures stay exact.
TEST_F(StreamEncoder, TheCacheFollowsTheModelPastItsBound) {
  constexpr int kW = 64 * 32, kH = 64 * 12;  // 384 cells a picture
  std::vector<TBitmap> pictures;
  for (int n = 0; n < 4; ++n) {
    TBitmap& p = pictures.emplace_back(kW, kH);
    for (int cy = 0; cy < kH / 64; ++cy)
      for (int cx = 0; cx < kW / 64; ++cx) {
        const TRect cell{cx * 64, cy * 64, cx * 64 + 64, cy * 64 + 64};
        Paint(p, cell, uint8_t(n * 60), uint8_t(cx * 7), uint8_t(cy * 20));
        Paint(p, {cell.Left + 3, cell.Top + 5, cell.Left + 40, cell.Top + 6}, 255, 255, 255);
      }
  }
  TStreamReuseModel model(7);
  TReadCache cache;
  int reuses = 0, last = 0;
  for (int n : {0, 1, 2, 0, 3, 1, 2, 0, 0}) {
    SCOPED_TRACE(n);
    const TReplay got =
        Replay(Encode(pictures[n], TRegion(TRect{0, 0, kW, kH}), false, TRegion(), nullptr, &model),
               kW, kH, &cache);
    ExpectExact(pictures[n], got, TRegion(TRect{0, 0, kW, kH}));
    reuses += got.Reuses;
    last = got.Reuses;
  }
  EXPECT_EQ(model.Size(), TStreamReuseModel::kEntries);
  EXPECT_EQ(last, 384);  // the same picture twice running: all of it named
  EXPECT_GT(reuses, 384);
}

}  // namespace
}  // namespace qv
