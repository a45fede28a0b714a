#include "web/client_options.h"

#include "capture/mirror_manager.h"
#include "web/ascii_text.h"
#include "web/integer_text.h"
#include "web/query_list.h"

namespace qv {

void ApplyClientOptions(TMirrorManager& AManager, const std::string& AParams,
                        const std::string& AUserAgent) {
  TQueryList query(AParams);
  // Old Internet Explorer pages had to ask for the canvas page and embedded images.
  if (AUserAgent.find("MSIE") != std::string::npos) {
    AManager.SetUseCanvas(SameTextAscii(query.Value("canvas"), "true"));
    AManager.SetEmbeddedImage(SameTextAscii(query.Value("embedimg"), "true"));
  } else {
    AManager.SetUseCanvas(!SameTextAscii(query.Value("canvas"), "false"));
    AManager.SetEmbeddedImage(!SameTextAscii(query.Value("embedimg"), "false"));
  }
  AManager.SetUseJpeg(!SameTextAscii(query.Value("png"), "true"));
  if (auto quality = ReadInteger(query.Value("quality"))) AManager.SetJpgQuality(*quality);
  if (auto format = ReadInteger(query.Value("pixelformat"))) {
    AManager.SetJpgPixelFormat(static_cast<TJPEGPixelFormat>(static_cast<uint8_t>(*format)));
  }
  AManager.SetJpgGrayscale(SameTextAscii(query.Value("grayscale"), "true"));
}

std::string ClientPageName(const TMirrorManager& AManager) {
  return AManager.UseCanvas() ? "client-canvas.htm" : "client-images.htm";
}

}  // namespace qv
