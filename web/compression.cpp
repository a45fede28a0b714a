#include "web/compression.h"

#include <zlib.h>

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

std::string Compress(std::string_view ABody, TContentCoding ACoding) {
  if (ACoding == TContentCoding::None) return std::string(ABody);
  // Negative window bits: raw deflate; 16 added: a gzip member.
  int windowBits = ACoding == TContentCoding::Deflate ? -MAX_WBITS : MAX_WBITS + 16;
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw EPlatformError("deflateInit2 failed");
  }
  std::string out(deflateBound(&zs, static_cast<uLong>(ABody.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABody.data()));
  zs.avail_in = static_cast<uInt>(ABody.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw EPlatformError("deflate failed");
  out.resize(produced);
  return out;
}

const char* CodingName(TContentCoding ACoding) {
  return ACoding == TContentCoding::Gzip ? "gzip" : "deflate";
}

}  // namespace qv
