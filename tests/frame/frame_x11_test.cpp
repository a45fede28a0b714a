// Capture then getJson on a real X desktop (Xvfb with openbox): the document parses as JSON,
// lists the windows bottom-most first with their real rectangles, and its images, embedded
// and cached, decode to the screen's pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture/mirror_manager.h"
#include "platform/x11/x11_desktop.h"
#include "tests/frame/document_summary.h"
#include "tests/frame/image_decode.h"
#include "tests/support/root_pixels.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace qv {
namespace {

using test::RectOf;

bool Inside(const TRect& ARect, int AX, int AY) {
  return AX >= ARect.Left && AX < ARect.Right && AY >= ARect.Top && AY < ARect.Bottom;
}

const test::TWindowEntry* FindWindow(const std::vector<test::TWindowEntry>& AWindows,
                                     uint32_t AHandle, size_t& APosition) {
  for (size_t i = 0; i < AWindows.size(); ++i) {
    if (AWindows[i].Hwnd == std::to_string(static_cast<int32_t>(AHandle))) {
      APosition = i;
      return &AWindows[i];
    }
  }
  return nullptr;
}

class FrameOnX11 : public ::testing::Test {
 protected:
  void SettleScreen() {
    ASSERT_TRUE(test::WaitForStillScreen(FXvfb.DisplayName(), FXvfb.Width(), FXvfb.Height()));
  }

  // Has the window manager make AName the active window, and waits until it names it so.
  // openbox activates a new window on its own time, after it has listed it, and then draws
  // the frame anew in the active colours: a capture made before that would not match the
  // screen read after it, and waiting for the screen to hold still does not tell that the
  // manager is done (it may not have got round to the window yet).
  void Activate(const std::string& AName) { FClient.Do("focus " + AName); }

  // Checks every image of AEntry against the screen; pixels under ACover were never read
  // and travel white.
  void ExpectImagesShowTheScreen(const test::TWindowEntry& AEntry, const TRect& ACover) {
    const test::TScreenPixels screen =
        test::GrabRootPixels(FXvfb.DisplayName(), 0, 0, FXvfb.Width(), FXvfb.Height());
    for (const test::TImgEntry& img : AEntry.Imgs) {
      const test::TPixels decoded = test::DecodeImage(test::ImageFileOf(img.Img, *FManager));
      ASSERT_EQ(decoded.Width, img.W);
      ASSERT_EQ(decoded.Height, img.H);
      for (int y = 0; y < img.H; ++y) {
        for (int x = 0; x < img.W; ++x) {
          const int sx = AEntry.Left + img.X + x, sy = AEntry.Top + img.Y + y;
          const uint32_t want = Inside(ACover, sx, sy) ? 0xffffffu : screen.At(sx, sy);
          ASSERT_EQ(decoded.At(x, y), want) << "screen pixel " << sx << "," << sy;
        }
      }
    }
  }

  test::TXvfbServer FXvfb{test::TXvfbOptions{640, 480, true}};
  test::TTestWindowClient FClient{FXvfb.DisplayName()};
  TX11Desktop FDesktop{FXvfb.DisplayName().c_str()};
  std::unique_ptr<TMirrorManager> FManager =
      std::make_unique<TMirrorManager>(FDesktop, TSystemClock::Instance());
};

TEST_F(FrameOnX11, CaptureThenDocumentShowsTheDesktop) {
  FClient.Open("low", 40, 40, 300, 200, "c03020");
  FClient.Do("fill low 20 20 60 40 2040c0");
  FClient.Do("text low 20 120 frame document");
  FClient.Open("high", 220, 160, 260, 180, "ffffff");
  FClient.Do("gradient high");
  Activate("high");
  const test::TFrameInfo low = FClient.Frame("low");
  const test::TFrameInfo high = FClient.Frame("high");

  FManager->SetUseJpeg(false);
  FManager->SetEmbeddedImage(true);
  SettleScreen();
  ASSERT_TRUE(FManager->Capture(true));  // the whole picture, no stop at the foreground
  const std::vector<test::TWindowEntry> first = test::ParseDocument(FManager->getJson(""));

  size_t lowAt = 0, highAt = 0;
  const test::TWindowEntry* lowEntry = FindWindow(first, low.TopLevel, lowAt);
  const test::TWindowEntry* highEntry = FindWindow(first, high.TopLevel, highAt);
  ASSERT_TRUE(lowEntry && highEntry);
  EXPECT_LT(lowAt, highAt);
  EXPECT_LT(lowEntry->Zidx, highEntry->Zidx);
  for (size_t i = 1; i < first.size(); ++i) EXPECT_LT(first[i - 1].Zidx, first[i].Zidx);
  for (const auto& [entry, frame] : {std::pair{lowEntry, low}, std::pair{highEntry, high}}) {
    EXPECT_EQ(
        TRect(entry->Left, entry->Top, entry->Left + entry->Width, entry->Top + entry->Height),
        RectOf(frame));
    ASSERT_FALSE(entry->Imgs.empty());
    EXPECT_EQ(entry->Imgs[0].Img.rfind("data:image/png;base64,", 0), 0u);
  }
  ExpectImagesShowTheScreen(*lowEntry, RectOf(high));
  ExpectImagesShowTheScreen(*highEntry, TRect{});

  // A change in the lower window, this time through the image cache.
  FClient.Do("fill low 100 30 40 30 10a050");
  FManager->SetEmbeddedImage(false);
  SettleScreen();
  ASSERT_TRUE(FManager->Capture(false));
  const std::vector<test::TWindowEntry> second = test::ParseDocument(FManager->getJson(""));
  lowEntry = FindWindow(second, low.TopLevel, lowAt);
  ASSERT_NE(lowEntry, nullptr);
  ASSERT_FALSE(lowEntry->Imgs.empty());
  for (const test::TImgEntry& img : lowEntry->Imgs) {
    EXPECT_EQ(img.Img.rfind("/img?id=002-" + std::to_string(low.TopLevel) + "-", 0), 0u);
  }
  ExpectImagesShowTheScreen(*lowEntry, RectOf(high));
}

TEST_F(FrameOnX11, JpegPartsComeCloseToTheScreen) {
  FClient.Open("solo", 60, 60, 200, 150, "3060a0");
  FClient.Do("gradient solo");
  FClient.Do("fill solo 30 30 40 30 ff0000");
  Activate("solo");
  const test::TFrameInfo solo = FClient.Frame("solo");
  FManager->SetUseJpeg(true);
  SettleScreen();
  ASSERT_TRUE(FManager->Capture(true));
  const std::vector<test::TWindowEntry> doc = test::ParseDocument(FManager->getJson(""));
  size_t at = 0;
  const test::TWindowEntry* entry = FindWindow(doc, solo.TopLevel, at);
  ASSERT_NE(entry, nullptr);
  ASSERT_FALSE(entry->Imgs.empty());

  const test::TScreenPixels screen =
      test::GrabRootPixels(FXvfb.DisplayName(), 0, 0, FXvfb.Width(), FXvfb.Height());
  for (const test::TImgEntry& img : entry->Imgs) {
    const std::string url = "/img?id=";
    ASSERT_EQ(img.Img.rfind(url, 0), 0u);
    std::unique_ptr<TCacheItem> item = FManager->ExtractImageFromCache(img.Img.substr(url.size()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ImageType(), "jpeg");
    const test::TPixels decoded = test::DecodeImage(*item->GetStream());
    ASSERT_EQ(decoded.Width, img.W);
    ASSERT_EQ(decoded.Height, img.H);
    // Lossy: each channel close to the screen's on average.
    double error = 0;
    for (int y = 0; y < img.H; ++y) {
      for (int x = 0; x < img.W; ++x) {
        const uint32_t a = decoded.At(x, y);
        const uint32_t b = screen.At(entry->Left + img.X + x, entry->Top + img.Y + y);
        for (int shift : {0, 8, 16}) {
          error += std::abs(static_cast<int>((a >> shift) & 0xFF) -
                            static_cast<int>((b >> shift) & 0xFF));
        }
      }
    }
    EXPECT_LT(error / (3.0 * img.W * img.H), 4.0);
  }
}

}  // namespace
}  // namespace qv
