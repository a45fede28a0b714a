// Base64 throughput of embedded images (the figure is bytes of image per second).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/base64.h"

namespace {

std::string ImageBytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string in = ImageBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out = qv::Base64Encode(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// A small changed block, a typical window part, and a whole 1920x1080 screen as BMP.
BENCHMARK(BM_Base64Encode)->Arg(4 << 10)->Arg(256 << 10)->Arg(1920 * 1080 * 4);

}  // namespace
