// Kernels of the capture engine against the plain library calls they stand on, measured in
// the same run: change detection against memcmp, part encoding against TurboJPEG and libpng
// used directly, and a capture pass over a scripted desktop against copying and comparing
// the screen once.

#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "capture/changed_rects.h"
#include "capture/jpeg_encoder.h"
#include "capture/mirror_manager.h"
#include "capture/png_encoder.h"
#include "pictures.h"
#include "platform/scripted/scripted_desktop.h"

namespace qv::bench {
namespace {

constexpr int32_t kScreenW = 1920, kScreenH = 1080;

// ---- change detection on two equal screens

void BM_GetChangedRects_Equal(benchmark::State& state) {
  TBitmap a = DesktopPicture(kScreenW, kScreenH), b = a;
  const TRect r{0, 0, kScreenW, kScreenH};
  for (auto _ : state) benchmark::DoNotOptimize(GetChangedRects(a, b, r));
  state.SetBytesProcessed(state.iterations() * int64_t{kScreenW} * kScreenH * 4);
}
BENCHMARK(BM_GetChangedRects_Equal);

void BM_Memcmp_Rows(benchmark::State& state) {
  TBitmap a = DesktopPicture(kScreenW, kScreenH), b = a;
  for (auto _ : state) {
    int diff = 0;
    for (int32_t y = kScreenH - 1; y >= 0; --y)
      diff |= std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride());
    benchmark::DoNotOptimize(diff);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kScreenW} * kScreenH * 4);
}
BENCHMARK(BM_Memcmp_Rows);

// ---- part encoding: args are the picture (0 desktop 1920x1080, 1 text 200x30)

TBitmap Picture(int64_t AKind) {
  return AKind == 0 ? DesktopPicture(kScreenW, kScreenH) : TextPicture(200, 30);
}

void SetPixels(benchmark::State& state, const TBitmap& b) {
  state.SetItemsProcessed(state.iterations() * int64_t{b.Width()} * b.Height());
  state.SetLabel(std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + " MP/s=items/1e6");
}

void BM_JpegPart_Q80(benchmark::State& state) {
  TBitmap src = Picture(state.range(0));
  const TRect r{0, 0, src.Width(), src.Height()};
  size_t bytes = 0;
  for (auto _ : state) {
    TJpegEncoder enc;
    enc.SetCompressionQuality(80);
    EncodeJpegPart(enc, src, r);
    std::string out;
    enc.SaveToStream(out);
    bytes = out.size();
  }
  SetPixels(state, src);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JpegPart_Q80)->Arg(0)->Arg(1);

void BM_TurboJpeg_Q80(benchmark::State& state) {
  TBitmap src = Picture(state.range(0));
  tjhandle h = tjInitCompress();
  unsigned long bytes = 0;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    if (tjCompress2(h, src.Bits(), src.Width(), static_cast<int>(src.Stride()), src.Height(),
                    TJPF_BGRX, &out, &bytes, TJSAMP_420, 80, 0) != 0)
      state.SkipWithError(tjGetErrorStr2(h));
    tjFree(out);
  }
  tjDestroy(h);
  SetPixels(state, src);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TurboJpeg_Q80)->Arg(0)->Arg(1);

void BM_PngPart_Level9(benchmark::State& state) {
  TBitmap src = Picture(state.range(0));
  const TRect r{0, 0, src.Width(), src.Height()};
  size_t bytes = 0;
  for (auto _ : state) {
    TPngEncoder enc;
    EncodePngPart(enc, src, r);
    std::string out;
    enc.SaveToStream(out);
    bytes = out.size();
  }
  SetPixels(state, src);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngPart_Level9)->Arg(0)->Arg(1);

void AppendPng(png_structp p, png_bytep d, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
}

// The same file straight from the picture's rows with libpng alone.
bool LibpngAlone(const TBitmap& src, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(src.Width()),
               static_cast<png_uint_32>(src.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int32_t y = 0; y < src.Height(); ++y)
    png_write_row(png, const_cast<png_bytep>(src.ScanLine(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void BM_Libpng_Level9(benchmark::State& state) {
  TBitmap src = Picture(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    if (!LibpngAlone(src, out)) state.SkipWithError("libpng failed");
    bytes = out.size();
  }
  SetPixels(state, src);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Libpng_Level9)->Arg(0)->Arg(1);

// ---- an idle capture pass over a 1920x1080 desktop of 8 windows tiling it 4 x 2

void BM_IdleCapturePass_Scripted(benchmark::State& state) {
  TScriptedDesktop desktop(TRect{0, 0, kScreenW, kScreenH});
  const TBitmap screen = DesktopPicture(kScreenW, kScreenH);
  for (int32_t i = 0; i < 8; ++i) {
    const TRect r{(i % 4) * kScreenW / 4, (i / 4) * kScreenH / 2, (i % 4 + 1) * kScreenW / 4,
                  (i / 4 + 1) * kScreenH / 2};
    TWindowId h = desktop.AddWindow(r);
    desktop.Pixels(h).CopyRect(screen, r, 0, 0);
  }
  TManualClock clock;
  TMirrorManager manager(desktop, clock);
  manager.Capture(false);
  for (auto _ : state) {
    if (manager.Capture(false)) state.SkipWithError("an idle pass found a change");
    desktop.ClearCopyCalls();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kScreenW} * kScreenH * 4);
}
BENCHMARK(BM_IdleCapturePass_Scripted)->Unit(benchmark::kMillisecond);

// The floor of a pass: one full-screen read into a bitmap and one full-screen memcmp.
void BM_PassFloor_CopyAndMemcmp(benchmark::State& state) {
  const TBitmap screen = DesktopPicture(kScreenW, kScreenH);
  const TBitmap reference = screen;
  TBitmap capture(kScreenW, kScreenH);
  for (auto _ : state) {
    std::memcpy(capture.Bits(), screen.Bits(), screen.Stride() * kScreenH);
    benchmark::DoNotOptimize(
        std::memcmp(capture.Bits(), reference.Bits(), screen.Stride() * kScreenH));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kScreenW} * kScreenH * 4);
}
BENCHMARK(BM_PassFloor_CopyAndMemcmp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::bench

BENCHMARK_MAIN();
