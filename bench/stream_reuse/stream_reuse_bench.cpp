// The stream's picture cache (web/stream_reuse_model.*): its content key, the seeded 128-bit
// XXH3 of a tile's pixels, against SHA-256 and BLAKE2b-512 of the same rows (OpenSSL) and
// a plain XXH3-64; and a whole screen through the stream's encoder without the cache, the
// first time with it (every cell stored) and again with it (every cell a reuse).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <xxhash.h>

#include <memory>

#include "capture/encode_pool.h"
#include "capture/part_memo.h"
#include "pictures.h"
#include "web/stream_deflate.h"
#include "web/stream_encode.h"
#include "web/stream_protocol.h"
#include "web/stream_reuse_model.h"

namespace qv::bench {
namespace {

constexpr int32_t kSide = 64;
const TRect kTile{0, 0, kSide, kSide};

void SetTiles(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
  state.SetLabel("one 64x64 tile of 32-bit pixels");
}

void BM_TileKey_Xxh3_128_Seeded(benchmark::State& state) {
  const TBitmap picture = TextPicture(kSide, kSide);
  TStreamReuseModel model(12345);
  for (auto _ : state) benchmark::DoNotOptimize(model.KeyOf(picture, kTile));
  SetTiles(state);
}
BENCHMARK(BM_TileKey_Xxh3_128_Seeded);

void BM_TileKey_Xxh3_64(benchmark::State& state) {
  const TBitmap picture = TextPicture(kSide, kSide);
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> s(XXH3_createState(), XXH3_freeState);
  for (auto _ : state) {
    XXH3_64bits_reset(s.get());
    for (int32_t y = 0; y < kSide; ++y) XXH3_64bits_update(s.get(), picture.ScanLine(y), kSide * 4);
    benchmark::DoNotOptimize(XXH3_64bits_digest(s.get()));
  }
  SetTiles(state);
}
BENCHMARK(BM_TileKey_Xxh3_64);

void OpenSslTile(benchmark::State& state, const EVP_MD* AMd) {
  const TBitmap picture = TextPicture(kSide, kSide);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx.get(), AMd, nullptr);
    for (int32_t y = 0; y < kSide; ++y) EVP_DigestUpdate(ctx.get(), picture.ScanLine(y), kSide * 4);
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  SetTiles(state);
}

void BM_TileKey_Sha256(benchmark::State& state) {
  OpenSslTile(state, EVP_sha256());
}
BENCHMARK(BM_TileKey_Sha256);

void BM_TileKey_Blake2b512(benchmark::State& state) {
  OpenSslTile(state, EVP_blake2b512());
}
BENCHMARK(BM_TileKey_Blake2b512);

// ---- a 1920x1080 desktop picture as one window's whole area

constexpr int32_t kScreenW = 1920, kScreenH = 1080;

void SetScreen(benchmark::State& state, size_t ABytes) {
  state.SetItemsProcessed(state.iterations() * int64_t{kScreenW} * kScreenH);
  state.counters["update_bytes"] = double(ABytes);
  state.SetLabel("1920x1080 desktop, MP/s=items/1e6");
}

// One update of the whole picture through the stream's window encoder (no JPEG); its size.
size_t EncodeScreen(const TBitmap& APicture, TStreamReuseModel* AModel) {
  static TEncodePool pool(2);
  TPartMemo memo(0);  // nothing from the long-poll's parts
  TWindowEncoder encoder(APicture, TStreamEncoding(), pool, memo, AModel);
  encoder.Add(TRegion(TRect{0, 0, kScreenW, kScreenH}), true);
  TUpdateWriter writer(false);
  encoder.Write(writer, 1);
  TStreamDeflate context;
  return writer.Finish(context).size();
}

void BM_Screen_WithoutCache(benchmark::State& state) {
  const TBitmap picture = DesktopPicture(kScreenW, kScreenH);
  size_t bytes = 0;
  for (auto _ : state) bytes = EncodeScreen(picture, nullptr);
  SetScreen(state, bytes);
}
BENCHMARK(BM_Screen_WithoutCache);

void BM_Screen_FirstSight(benchmark::State& state) {
  const TBitmap picture = DesktopPicture(kScreenW, kScreenH);
  size_t bytes = 0;
  for (auto _ : state) {
    TStreamReuseModel model(7);  // empty: every cell is sent and stored
    bytes = EncodeScreen(picture, &model);
  }
  SetScreen(state, bytes);
}
BENCHMARK(BM_Screen_FirstSight);

void BM_Screen_SeenBefore(benchmark::State& state) {
  const TBitmap picture = DesktopPicture(kScreenW, kScreenH);
  TStreamReuseModel model(7);
  EncodeScreen(picture, &model);
  size_t bytes = 0;
  for (auto _ : state) bytes = EncodeScreen(picture, &model);
  SetScreen(state, bytes);
}
BENCHMARK(BM_Screen_SeenBefore);

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
