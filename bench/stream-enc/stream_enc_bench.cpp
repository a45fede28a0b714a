// The lossless and lossy encodings a stream update can carry a rectangle in, on text, a
// typed glyph, a line of text and a photo-like tile, by bytes and time: raw RGB through
// the websocket's permessage-deflate (Beast's own deflate, at its default level 8 and at
// level 1), the PNG parts of the long-poll (libdeflate, level 9; and levels 1, 4, 6), those
// PNGs passed through permessage-deflate, the RGB bytes as raw deflate by libdeflate (what
// the stream sent for text before it had a context of its own), what it sends now (a
// palette of at most 16 colours, else RGB, deflated in the stream's context: once on a fresh
// context, once on one that has seen the same pixels) and JPEG at the long-poll's default
// quality. The counter "bytes" is what one rectangle costs on the wire, each compressed on
// its own unless said otherwise.

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <boost/beast/zlib/deflate_stream.hpp>
#include <memory>
#include <string>
#include <vector>

#include "capture/jpeg_encoder.h"
#include "capture/png_encoder.h"
#include "pictures.h"
#include "web/stream_deflate.h"
#include "web/stream_encode.h"
#include "web/stream_pixels.h"

namespace qv::bench {
namespace {

struct TTile {
  const char* Name;
  TBitmap Picture;
  TRect Rect;
};

const std::vector<TTile>& Tiles() {
  static const std::vector<TTile> tiles = [] {
    std::vector<TTile> t;
    TBitmap text = TextPicture(640, 64);
    t.push_back({"text 64x64", text, {64, 0, 128, 64}});
    t.push_back({"glyph 19x14", text, {40, 10, 59, 24}});
    t.push_back({"text line 480x18", text, {0, 4, 480, 22}});
    t.push_back({"text area 640x64", text, {0, 0, 640, 64}});
    TBitmap desktop = DesktopPicture(1920, 1080);
    t.push_back({"photo 64x64", desktop, {1550, 650, 1614, 714}});
    t.push_back({"photo 320x192", desktop, {1520, 640, 1840, 832}});
    return t;
  }();
  return tiles;
}

std::string Rgb(const TBitmap& APicture, const TRect& ARect) {
  std::string out;
  out.reserve(size_t(ARect.Width()) * ARect.Height() * 3);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const uint8_t* row = APicture.ScanLine(y) + size_t(ARect.Left) * 4;
    for (int32_t x = 0; x < ARect.Width(); ++x) {
      out.push_back(static_cast<char>(row[x * 4 + 2]));
      out.push_back(static_cast<char>(row[x * 4 + 1]));
      out.push_back(static_cast<char>(row[x * 4]));
    }
  }
  return out;
}

std::string Png(const TBitmap& APicture, const TRect& ARect, int ALevel = 9) {
  TPngEncoder encoder;
  EncodePngPart(encoder, APicture, ARect);
  encoder.SetCompressionLevel(ALevel);
  std::string out;
  encoder.SaveToStream(out);
  return out;
}

std::string Jpeg(const TBitmap& APicture, const TRect& ARect) {
  TJpegEncoder encoder;
  encoder.SetCompressionQuality(80);
  EncodeJpegPart(encoder, APicture, ARect);
  std::string out;
  encoder.SaveToStream(out);
  return out;
}

// A message through permessage-deflate as Beast's websocket compresses it (raw deflate,
// window 15 bits, a sync flush at the end): the bytes it becomes, on a fresh context (what
// context takeover adds depends on what went before; the end-to-end figures have it).
class TWireDeflate {
 public:
  explicit TWireDeflate(int ALevel) : FLevel(ALevel) {}
  size_t Send(const std::string& AMessage) {
    FStream.reset(FLevel, 15, 8, boost::beast::zlib::Strategy::normal);
    FOut.resize(AMessage.size() + 1024);
    boost::beast::zlib::z_params zs;
    zs.next_in = AMessage.data();
    zs.avail_in = AMessage.size();
    zs.next_out = FOut.data();
    zs.avail_out = FOut.size();
    boost::beast::error_code ec;
    FStream.write(zs, boost::beast::zlib::Flush::sync, ec);
    return FOut.size() - zs.avail_out - 4;  // the sync flush's 00 00 ff ff is not sent
  }

 private:
  int FLevel;
  boost::beast::zlib::deflate_stream FStream;
  std::vector<char> FOut;
};

void Label(benchmark::State& AState, const TTile& ATile, size_t ABytes) {
  AState.SetLabel(ATile.Name);
  AState.counters["bytes"] = static_cast<double>(ABytes);
  AState.counters["raw"] = double(ATile.Rect.Width()) * ATile.Rect.Height() * 3;
}

void BM_RawThroughDeflate(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  TWireDeflate wire(static_cast<int>(AState.range(1)));
  size_t bytes = 0;
  for (auto _ : AState) bytes = wire.Send(Rgb(tile.Picture, tile.Rect));
  Label(AState, tile, bytes);
}

void BM_Png(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  size_t bytes = 0;
  for (auto _ : AState)
    bytes = Png(tile.Picture, tile.Rect, static_cast<int>(AState.range(1))).size();
  Label(AState, tile, bytes);
}

void BM_PngThroughDeflate(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  TWireDeflate wire(static_cast<int>(AState.range(1)));
  size_t bytes = 0;
  for (auto _ : AState) bytes = wire.Send(Png(tile.Picture, tile.Rect));
  Label(AState, tile, bytes);
}

// A rectangle's RGB bytes deflated on their own by libdeflate (what the stream sent for small
// text before it kept a compression context: the baseline of BM_InContext).
void BM_DeflatedRgb(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(static_cast<int>(AState.range(1))), libdeflate_free_compressor);
  std::string out;
  size_t bytes = 0;
  for (auto _ : AState) {
    const std::string rgb = Rgb(tile.Picture, tile.Rect);
    out.resize(libdeflate_deflate_compress_bound(compressor.get(), rgb.size()));
    bytes = libdeflate_deflate_compress(compressor.get(), rgb.data(), rgb.size(), out.data(),
                                        out.size());
  }
  Label(AState, tile, bytes);
}

// What the stream sends for a lossless rectangle it keeps in its records: a palette when it
// has at most 16 colours, else RGB, deflated in the stream's context. Range 1: 0 a fresh
// context each time (the first sight), 1 a context that has just seen the same pixels at
// another place of the line (a glyph typed again; the time is then that of the second).
void BM_InContext(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  const auto pixels = [&] {
    const auto palette = PalettePixels(tile.Picture, tile.Rect);
    return palette ? *palette : RgbPixels(tile.Picture, tile.Rect);
  };
  size_t bytes = 0;
  for (auto _ : AState) {
    // The context's set-up is the stream's, not the rectangle's.
    AState.PauseTiming();
    auto context = std::make_unique<TStreamDeflate>();
    if (AState.range(1)) context->Flush(pixels());
    AState.ResumeTiming();
    bytes = context->Flush(pixels()).size();
  }
  Label(AState, tile, bytes);
  AState.counters["palette"] = PalettePixels(tile.Picture, tile.Rect) ? 1 : 0;
}

void BM_Jpeg(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  size_t bytes = 0;
  for (auto _ : AState) bytes = Jpeg(tile.Picture, tile.Rect).size();
  Label(AState, tile, bytes);
}

void BM_LookAtTile(benchmark::State& AState) {
  const TTile& tile = Tiles()[AState.range(0)];
  for (auto _ : AState) benchmark::DoNotOptimize(LookAtTile(tile.Picture, tile.Rect));
  AState.SetLabel(
      std::string(tile.Name) + ": " +
      (LookAtTile(tile.Picture, tile.Rect).Kind == TTileKind::Photo ? "photo" : "lossless"));
}

constexpr int64_t kTiles = 6;

void Tiles(benchmark::internal::Benchmark* ABench) {
  for (int64_t i = 0; i < kTiles; ++i) ABench->Args({i});
}
void TilesAndLevels(benchmark::internal::Benchmark* ABench) {
  for (int64_t i = 0; i < kTiles; ++i)
    for (int64_t level : {1, 8}) ABench->Args({i, level});
}

void TilesAndPngLevels(benchmark::internal::Benchmark* ABench) {
  for (int64_t i = 0; i < kTiles; ++i)
    for (int64_t level : {1, 4, 6, 9}) ABench->Args({i, level});
}

BENCHMARK(BM_RawThroughDeflate)->Apply(TilesAndLevels);
BENCHMARK(BM_Png)->Apply(TilesAndPngLevels);
BENCHMARK(BM_PngThroughDeflate)->Apply(TilesAndLevels);
BENCHMARK(BM_DeflatedRgb)->Apply(TilesAndPngLevels);
BENCHMARK(BM_InContext)->ArgsProduct({benchmark::CreateDenseRange(0, kTiles - 1, 1), {0, 1}});
BENCHMARK(BM_Jpeg)->Apply(Tiles);
BENCHMARK(BM_LookAtTile)->Apply(Tiles);

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
