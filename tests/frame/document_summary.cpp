#include "tests/frame/document_summary.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "capture/mirror_manager.h"
#include "platform/text/base64.h"
#include "tests/frame/image_decode.h"
#include "tests/frame/temp_dir.h"

namespace qv::test {

std::vector<TWindowEntry> ParseDocument(const std::string& ADocument) {
  TTempDir dir;
  const std::string file = dir.Dir() + "document.json";
  std::ofstream(file, std::ios::binary) << ADocument;

  const std::string cmd = std::string("python3 '") + QV_FRAME_SUMMARY_SCRIPT + "' '" + file + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start python3");
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pclose(pipe) != 0) throw std::runtime_error("the JSON parser refused the document");

  std::vector<TWindowEntry> windows;
  std::istringstream lines(out);
  std::string kind;
  while (lines >> kind) {
    if (kind == "W") {
      TWindowEntry w;
      lines >> w.Hwnd >> w.Zidx >> w.Left >> w.Top >> w.Width >> w.Height;
      windows.push_back(w);
    } else if (kind == "I" && !windows.empty()) {
      TImgEntry i;
      lines >> i.X >> i.Y >> i.W >> i.H >> i.Img;
      windows.back().Imgs.push_back(i);
    } else {
      throw std::runtime_error("unexpected summary line " + kind);
    }
  }
  return windows;
}

std::string ImageFileOf(const std::string& AImg, TMirrorManager& AManager) {
  const std::string url = "/img?id=";
  if (AImg.rfind(url, 0) == 0) {
    std::unique_ptr<TCacheItem> item = AManager.ExtractImageFromCache(AImg.substr(url.size()));
    if (!item) return "";
    return *item->GetStream();
  }
  const size_t comma = AImg.find(";base64,");
  if (AImg.rfind("data:image/", 0) != 0 || comma == std::string::npos) return "";
  const std::optional<std::string> bytes = Base64Decode(AImg.substr(comma + 8));
  if (!bytes) throw std::runtime_error("the image's data URL is not Base64");
  return *bytes;
}

}  // namespace qv::test
