#include "web/compression.h"

#include <libdeflate.h>

#include <memory>

#include "platform/errors.h"
#include "web/server_settings.h"

namespace qv {

TContentCoding ChooseCoding(std::string_view AContentType, size_t ABodySize,
                            std::string_view AAcceptEncoding) {
  bool textual = AContentType.empty() || AContentType.find("text/") != std::string_view::npos ||
                 AContentType.find("xml") != std::string_view::npos ||
                 AContentType.find("javascript") != std::string_view::npos ||
                 AContentType.find("json") != std::string_view::npos;
  if (!textual || ABodySize < kSizeCompressMin || ABodySize > kSizeCompressMax) {
    return TContentCoding::None;
  }
  if (AAcceptEncoding.find("deflate") != std::string_view::npos) return TContentCoding::Deflate;
  if (AAcceptEncoding.find("gzip") != std::string_view::npos) return TContentCoding::Gzip;
  return TContentCoding::None;
}

namespace {

// Level 6 is zlib's default level; libdeflate makes the same formats at about twice the
// speed, which a frame document of every long-poll answer pays for.
constexpr int kDefaultLevel = 6;

struct TCompressorFree {
  void operator()(libdeflate_compressor* AC) const { libdeflate_free_compressor(AC); }
};

libdeflate_compressor* Compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor(
      libdeflate_alloc_compressor(kDefaultLevel));
  if (!compressor) throw EPlatformError("libdeflate_alloc_compressor failed");
  return compressor.get();
}

}  // namespace

std::string Compress(std::string_view ABody, TContentCoding ACoding) {
  if (ACoding == TContentCoding::None) return std::string(ABody);
  libdeflate_compressor* compressor = Compressor();
  const bool gzip = ACoding == TContentCoding::Gzip;
  std::string out(gzip ? libdeflate_gzip_compress_bound(compressor, ABody.size())
                       : libdeflate_deflate_compress_bound(compressor, ABody.size()),
                  '\0');
  size_t produced = gzip ? libdeflate_gzip_compress(compressor, ABody.data(), ABody.size(),
                                                    out.data(), out.size())
                         : libdeflate_deflate_compress(compressor, ABody.data(), ABody.size(),
                                                       out.data(), out.size());
  if (produced == 0) throw EPlatformError("deflate failed");
  out.resize(produced);
  return out;
}

const char* CodingName(TContentCoding ACoding) {
  return ACoding == TContentCoding::Gzip ? "gzip" : "deflate";
}

}  // namespace qv
