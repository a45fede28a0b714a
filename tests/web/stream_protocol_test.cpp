// The messages of the viewer stream: what the page sends, read strictly, and the updates,
// read back by a reader written here from the format's description (web/STREAM.md).
#include "web/stream_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "web/stream_reuse_model.h"

namespace qv {
namespace {

std::string Ack(uint32_t ASerial) {
  std::string m(1, '\x01');
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((ASerial >> (8 * i)) & 0xff));
  return m;
}

TEST(StreamPageMessage, ReadsOnlyWellFormedMessages) {
  const struct {
    const char* What;
    std::string Bytes;
    bool Valid;
    TPageMessageKind Kind;
  } kCases[] = {
      {"ack", Ack(0x01020304), true, TPageMessageKind::Ack},
      {"mouse", "\x02x=10&y=20&btn=0&action=down", true, TPageMessageKind::Mouse},
      {"keyboard", "\x03key=a&code=KeyA&action=down", true, TPageMessageKind::Keyboard},
      {"wheel", "\x04x=1&y=2&dx=0&dy=120", true, TPageMessageKind::Wheel},
      {"empty", "", false, {}},
      {"unknown kind", "\x09x=1", false, {}},
      {"kind zero", std::string(1, '\0') + "x=1", false, {}},
      {"ack too short", Ack(7).substr(0, 4), false, {}},
      {"ack too long", Ack(7) + "x", false, {}},
      {"input without query", "\x02", false, {}},
      {"query with a blank", "\x02x=1 &y=2", false, {}},
      {"query with a control character", "\x03key=\n", false, {}},
      {"query with a high byte", "\x03key=\xc3\xa4", false, {}},
      {"query at its limit", "\x02" + std::string(kMaxInputQueryBytes, 'x'), true,
       TPageMessageKind::Mouse},
      {"query over its limit", "\x02" + std::string(kMaxInputQueryBytes + 1, 'x'), false, {}},
      {"message over its limit", "\x02" + std::string(kMaxPageMessageBytes, 'x'), false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    auto m = ParsePageMessage(c.Bytes);
    ASSERT_EQ(m.has_value(), c.Valid);
    if (!m) continue;
    EXPECT_EQ(m->Kind, c.Kind);
    if (c.Kind == TPageMessageKind::Ack) {
      EXPECT_EQ(m->Serial, 0x01020304u);
    } else {
      EXPECT_EQ(m->Query, c.Bytes.substr(1));
    }
  }
}

// The page's picture cache as the format describes it: id -> the pixels a store kept.
struct TReadCache {
  struct TEntry {
    int W = 0, H = 0;
    std::vector<uint8_t> Rgb;
  };
  std::map<int, TEntry> Entries;
};

// An update read back: header, window list, and per window the operations replayed onto
// an RGB picture of the window's size; reuses and stores through ACache.
struct TReadUpdate {
  uint32_t Serial = 0;
  bool Whole = false;
  std::string WindowList;
  uint32_t Handle = 0;
  int Fills = 0, Images = 0, Reuses = 0, Stores = 0;
  std::vector<uint8_t> Rgb;  // width * height * 3, 0 where nothing was drawn
};

TReadUpdate ReadUpdate(const std::string& ABytes, int AWidth, int AHeight,
                       TReadCache* ACache = nullptr) {
  TReadUpdate out;
  out.Rgb.assign(size_t(AWidth) * AHeight * 3, 0);
  size_t p = 0;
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
  if (u8() != 1) throw std::runtime_error("not an update");
  out.Serial = u32();
  out.Whole = u8() & 1;
  while (p < ABytes.size()) {
    const uint8_t kind = u8();
    if (kind == 1) {
      const uint32_t n = u32();
      need(n);
      out.WindowList = ABytes.substr(p, n);
      p += n;
      continue;
    }
    if (kind != 2) throw std::runtime_error("unknown record");
    out.Handle = u32();
    const uint32_t count = u32();
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t op = u8();
      const int x = u16(), y = u16(), w = u16(), h = u16();
      if (x + w > AWidth || y + h > AHeight) throw std::runtime_error("outside the window");
      if (op == 3) {
        const uint8_t rgb[3] = {u8(), u8(), u8()};
        for (int yy = y; yy < y + h; ++yy)
          for (int xx = x; xx < x + w; ++xx)
            std::memcpy(&out.Rgb[(size_t(yy) * AWidth + xx) * 3], rgb, 3);
        ++out.Fills;
      } else if (op == 4) {
        if (u8() != 1) throw std::runtime_error("unknown format");
        const uint32_t n = u32();
        if (n != uint32_t(w) * h * 3) throw std::runtime_error("wrong pixel count");
        need(n);
        for (int yy = 0; yy < h; ++yy)
          std::memcpy(&out.Rgb[(size_t(y + yy) * AWidth + x) * 3], ABytes.data() + p + yy * w * 3,
                      size_t(w) * 3);
        p += n;
        ++out.Images;
      } else if ((op == 6 || op == 7) && ACache) {
        const int id = u16();
        if (id >= 1024 || w < 1 || h < 1 || w > 64 || h > 64) throw std::runtime_error("bad id");
        if (op == 7) {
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
      } else {
        throw std::runtime_error("unknown operation");
      }
    }
  }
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

TEST(StreamUpdate, CarriesTheExactPixelsOfTheArea) {
  // 150 x 100: a plain background with a pattern in one corner, so some tiles are one
  // colour and some are not.
  TBitmap image(150, 100);
  Paint(image, {0, 0, 150, 100}, 10, 200, 30);
  for (int y = 70; y < 100; ++y)
    for (int x = 100; x < 150; ++x) Paint(image, {x, y, x + 1, y + 1}, x * 5, y * 2, x ^ y);
  TRegion area(TRect{0, 0, 150, 100});
  area.Subtract(TRect{0, 0, 20, 10});  // a hole that must stay undrawn

  TUpdateWriter writer(77, true);
  writer.WindowList("{\"windows\": []}");
  writer.Window(0x80000001u, image, area);
  const TReadUpdate got = ReadUpdate(writer.Bytes(), 150, 100);

  EXPECT_EQ(got.Serial, 77u);
  EXPECT_TRUE(got.Whole);
  EXPECT_EQ(got.WindowList, "{\"windows\": []}");
  EXPECT_EQ(got.Handle, 0x80000001u);
  EXPECT_GT(got.Fills, 0);
  EXPECT_GT(got.Images, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x) {
      const uint8_t* px = image.ScanLine(y) + x * 4;
      const uint8_t* rgb = &got.Rgb[(size_t(y) * 150 + x) * 3];
      const bool drawn = !(x < 20 && y < 10);
      const uint8_t want[3] = {drawn ? px[2] : uint8_t(0), drawn ? px[1] : uint8_t(0),
                               drawn ? px[0] : uint8_t(0)};
      ASSERT_EQ(std::memcmp(rgb, want, 3), 0) << "pixel " << x << "," << y;
    }
}

TEST(StreamUpdate, OneColourIsAFillAndAnEmptyAreaNothing) {
  TBitmap image(64, 64);
  Paint(image, {0, 0, 64, 64}, 1, 2, 3);
  TUpdateWriter writer(1, false);
  writer.Window(5, image, TRegion(TRect{0, 0, 64, 64}));
  const TReadUpdate got = ReadUpdate(writer.Bytes(), 64, 64);
  EXPECT_FALSE(got.Whole);
  EXPECT_EQ(got.Fills, 1);
  EXPECT_EQ(got.Images, 0);
  // header (6) + window record (9) + one fill (12)
  EXPECT_EQ(writer.Bytes().size(), 6u + 9u + 12u);

  TUpdateWriter empty(2, false);
  empty.Window(5, image, TRegion());
  empty.Window(5, image, TRegion(TRect{70, 70, 90, 90}));  // outside the image
  EXPECT_EQ(empty.Bytes().size(), 6u);
}

// The picture of AImage in AArea as the page shows it after AUpdate (ReadUpdate's RGB).
void ExpectShown(const TReadUpdate& AUpdate, const TBitmap& AImage, const TRect& AArea) {
  for (int y = AArea.Top; y < AArea.Bottom; ++y)
    for (int x = AArea.Left; x < AArea.Right; ++x) {
      const uint8_t* px = AImage.ScanLine(y) + x * 4;
      const uint8_t want[3] = {px[2], px[1], px[0]};
      ASSERT_EQ(std::memcmp(&AUpdate.Rgb[(size_t(y) * AImage.Width() + x) * 3], want, 3), 0)
          << "pixel " << x << "," << y;
    }
}

TEST(StreamUpdate, PixelsThePageHoldsAreNamedAndStillExact) {
  // 192 x 100: three columns of tiles; the first and third tile of the top row are alike,
  // the bottom row is 36 pixels high and unlike the top.
  TBitmap first(192, 100), second(192, 100);
  for (TBitmap* b : {&first, &second}) Paint(*b, {0, 0, 192, 100}, 200, 200, 200);
  for (int x : {0, 128}) Paint(first, {x + 10, 10, x + 20, 20}, 255, 0, 0);
  Paint(first, {70, 10, 80, 20}, 0, 255, 0);
  Paint(first, {5, 70, 180, 72}, 0, 0, 255);
  Paint(second, {30, 30, 40, 40}, 9, 9, 9);
  Paint(second, {0, 99, 3, 100}, 1, 2, 3);  // 3 pixels differ in a tile of 64 x 36
  const TRect all{0, 0, 192, 100};
  TStreamReuseModel model(99);
  TReadCache cache;

  // The first sight: every tile an image, kept; the third is the first again.
  TUpdateWriter one(1, true);
  one.Window(3, first, TRegion(all), &model);
  const TReadUpdate a = ReadUpdate(one.Bytes(), 192, 100, &cache);
  ExpectShown(a, first, all);
  EXPECT_EQ(a.Images, 5);
  EXPECT_EQ(a.Reuses, 1);
  EXPECT_EQ(a.Stores, 5);

  // Another picture, then the first again: only what was never seen goes out as pixels.
  TUpdateWriter two(2, false);
  two.Window(3, second, TRegion(all), &model);
  const TReadUpdate b = ReadUpdate(two.Bytes(), 192, 100, &cache);
  ExpectShown(b, second, all);
  EXPECT_EQ(b.Images, 2);
  EXPECT_EQ(b.Reuses, 0);
  TUpdateWriter three(3, false);
  three.Window(3, first, TRegion(all), &model);
  const TReadUpdate c = ReadUpdate(three.Bytes(), 192, 100, &cache);
  ExpectShown(c, first, all);
  EXPECT_EQ(c.Images, 0);
  EXPECT_EQ(c.Reuses, 6);
  EXPECT_LT(three.Bytes().size(), 100u);

  // A changed area of another shape is cut on the same grid: its whole cells are reused.
  TUpdateWriter four(4, false);
  four.Window(3, second, TRegion(all), &model);
  EXPECT_EQ(ReadUpdate(four.Bytes(), 192, 100, &cache).Images, 0);
  TUpdateWriter five(5, false);
  const TRect shifted{5, 3, 192, 100};
  five.Window(3, first, TRegion(shifted), &model);
  const TReadUpdate e = ReadUpdate(five.Bytes(), 192, 100, &cache);
  ExpectShown(e, first, shifted);
  EXPECT_EQ(e.Reuses, 2);  // the bottom row's cells at 64 and 128
  EXPECT_EQ(e.Images, 4);  // the cut top row and the bottom row's first cell

  // Without a model nothing is named or kept.
  TUpdateWriter plain(6, false);
  plain.Window(3, first, TRegion(all));
  const TReadUpdate d = ReadUpdate(plain.Bytes(), 192, 100);
  EXPECT_EQ(d.Images, 6);
  EXPECT_EQ(d.Reuses + d.Stores, 0);
}

TEST(StreamUpdate, TilesTooSmallForAnEntryAreSentAsBefore) {
  TBitmap image(70, 9);
  Paint(image, {0, 0, 70, 9}, 50, 50, 50);
  Paint(image, {1, 1, 2, 2}, 0, 0, 0);
  Paint(image, {65, 1, 66, 2}, 0, 0, 0);
  TStreamReuseModel model(5);
  TReadCache cache;
  for (uint32_t serial = 1; serial <= 2; ++serial) {
    TUpdateWriter writer(serial, false);
    // 64 x 9 is kept; 6 x 9 (54 pixels) is not.
    writer.Window(3, image, TRegion(TRect{0, 0, 70, 9}), &model);
    const TReadUpdate got = ReadUpdate(writer.Bytes(), 70, 9, &cache);
    ExpectShown(got, image, {0, 0, 70, 9});
    EXPECT_EQ(got.Images, serial == 1 ? 2 : 1);
    EXPECT_EQ(got.Stores, serial == 1 ? 1 : 0);
    EXPECT_EQ(got.Reuses, serial == 1 ? 0 : 1);
  }
}

}  // namespace
}  // namespace qv
