#include "web/client_options.h"

#include "capture/mirror_manager.h"
#include "web/ascii_text.h"
#include "web/integer_text.h"
#include "web/query_list.h"

namespace qv {

void ApplyClientOptions(TMirrorManager& AManager, const std::string& AParams,
                        const std::string& AUserAgent) {
  TQueryList query(AParams);
  TClientOptions options = AManager.Options();
  // Old Internet Explorer pages had to ask for the canvas page and embedded images.
  if (AUserAgent.find("MSIE") != std::string::npos) {
    options.UseCanvas = SameTextAscii(query.Value("canvas"), "true");
    options.EmbeddedImage = SameTextAscii(query.Value("embedimg"), "true");
  } else {
    options.UseCanvas = !SameTextAscii(query.Value("canvas"), "false");
    options.EmbeddedImage = !SameTextAscii(query.Value("embedimg"), "false");
  }
  options.UseJpeg = !SameTextAscii(query.Value("png"), "true");
  if (auto quality = ReadInteger(query.Value("quality"))) options.JpgQuality = *quality;
  if (auto format = ReadInteger(query.Value("pixelformat"))) {
    options.JpgPixelFormat = static_cast<TJPEGPixelFormat>(static_cast<uint8_t>(*format));
  }
  options.JpgGrayscale = SameTextAscii(query.Value("grayscale"), "true");
  AManager.SetOptions(options);
}

std::string ClientPageName(const TMirrorManager& AManager) {
  return AManager.UseCanvas() ? "client-canvas.htm" : "client-images.htm";
}

}  // namespace qv
