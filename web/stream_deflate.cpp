#include "web/stream_deflate.h"

namespace qv {

namespace {

// The level that paid on the stream's records (bench/stream-enc): they are small, and a
// higher one finds few more matches.
constexpr int kLevel = 6;
constexpr char kFlushTail[] = {0, 0, '\xff', '\xff'};

}  // namespace

TStreamDeflate::TStreamDeflate() {
  if (deflateInit2(&FZ, kLevel, Z_DEFLATED, -kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EStreamDeflate("deflateInit2 failed");
}

TStreamDeflate::~TStreamDeflate() {
  deflateEnd(&FZ);
}

std::string TStreamDeflate::Flush(std::string_view ABytes) {
  if (FBroken) throw EStreamDeflate("the stream's compression context failed before");
  FBroken = true;
  std::string out(deflateBound(&FZ, ABytes.size()) + 16, '\0');
  FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABytes.data()));
  FZ.avail_in = static_cast<uInt>(ABytes.size());
  size_t used = 0;
  do {
    if (used == out.size()) out.resize(out.size() * 2);
    FZ.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    FZ.avail_out = static_cast<uInt>(out.size() - used);
    const int rc = deflate(&FZ, Z_SYNC_FLUSH);
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw EStreamDeflate("deflate failed");
    used = out.size() - FZ.avail_out;
  } while (FZ.avail_in != 0 || FZ.avail_out == 0);
  out.resize(used);
  if (out.size() < 4 || out.compare(out.size() - 4, 4, kFlushTail, 4) != 0)
    throw EStreamDeflate("a sync flush without its empty stored block");
  out.resize(out.size() - 4);
  FBroken = false;
  return out;
}

}  // namespace qv
