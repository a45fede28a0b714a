// Real captures of the scripted desktop through to the document: a JSON parser accepts it and
// every image, embedded or cached, decodes to the pixels of its window.

#include <gtest/gtest.h>

#include <string>

#include "capture/mirror_manager.h"
#include "platform/scripted/scripted_desktop.h"
#include "tests/frame/document_summary.h"
#include "tests/frame/image_decode.h"

namespace qv {
namespace {

uint32_t PixelAt(TBitmap& ABitmap, int AX, int AY) {
  const uint8_t* p = ABitmap.ScanLine(AY) + 4 * AX;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

bool Inside(const TRect& ARect, int AX, int AY) {
  return AX >= ARect.Left && AX < ARect.Right && AY >= ARect.Top && AY < ARect.Bottom;
}

class FrameCapture : public ::testing::TestWithParam<bool> {};

TEST_P(FrameCapture, ImagesDecodeToTheWindowsPixels) {
  const bool embedded = GetParam();
  TScriptedDesktop desktop;
  const TRect lowRect{10, 10, 310, 210}, highRect{200, 100, 400, 300};
  const TWindowId low = desktop.AddWindow(lowRect);
  const TWindowId high = desktop.AddWindow(highRect);
  desktop.Fill(low, TRect{20, 30, 120, 80}, 0xff0000);
  desktop.Fill(low, TRect{250, 150, 300, 200}, 0x0000ff);  // under the high window
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) desktop.SetPixel(high, x, y, (x << 16) | (y << 8) | 0x40);
  }

  TManualClock clock;
  TMirrorManager manager(desktop, clock);
  manager.SetUseJpeg(false);
  manager.SetEmbeddedImage(embedded);
  ASSERT_TRUE(manager.Capture(false));
  const std::vector<test::TWindowEntry> windows = test::ParseDocument(manager.getJson(""));

  ASSERT_EQ(windows.size(), 2u);
  const struct {
    TWindowId handle;
    TRect rect;
  } expected[] = {{low, lowRect}, {high, highRect}};
  for (size_t w = 0; w < 2; ++w) {
    const test::TWindowEntry& entry = windows[w];
    const TRect& r = expected[w].rect;
    EXPECT_EQ(entry.Hwnd, std::to_string(expected[w].handle));
    EXPECT_EQ(entry.Zidx, static_cast<int>(w) + 1);
    EXPECT_EQ(TRect(entry.Left, entry.Top, entry.Left + entry.Width, entry.Top + entry.Height), r);
    ASSERT_FALSE(entry.Imgs.empty());
    TBitmap& pixels = desktop.Pixels(expected[w].handle);
    for (const test::TImgEntry& img : entry.Imgs) {
      EXPECT_EQ(img.Img.rfind(embedded ? "data:image/png;base64," : "/img?id=", 0), 0u);
      const test::TPixels decoded = test::DecodeImage(test::ImageFileOf(img.Img, manager));
      ASSERT_EQ(decoded.Width, img.W);
      ASSERT_EQ(decoded.Height, img.H);
      for (int y = 0; y < img.H; ++y) {
        for (int x = 0; x < img.W; ++x) {
          const int wx = img.X + x, wy = img.Y + y;
          // What the high window covers is never read: it travels white.
          const bool covered = w == 0 && Inside(highRect, r.Left + wx, r.Top + wy);
          ASSERT_EQ(decoded.At(x, y), covered ? 0xffffffu : PixelAt(pixels, wx, wy))
              << "window " << w << " at " << wx << "," << wy;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, FrameCapture, ::testing::Bool(),
                         [](const auto& AInfo) { return AInfo.param ? "Embedded" : "Cached"; });

}  // namespace
}  // namespace qv
