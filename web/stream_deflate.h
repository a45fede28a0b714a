#pragma once
// The compression context of one viewer stream: one raw deflate stream (zlib, RFC 1951) that
// lives as long as the stream, so that an update's records are coded against everything the
// stream sent before (the same glyphs, window records and colours again). Every update ends
// with a sync flush and is complete in itself; the flush's trailing empty stored block
// (00 00 ff ff) is left off, as permessage-deflate does, and the page appends it again.
//
// Memory: windowBits 15 and memLevel 8, 256 KiB of zlib state per stream
// ((1 << (15 + 2)) + (1 << (8 + 9)) bytes); the page's inflater holds a 32 KiB window.

#include <zlib.h>

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace qv {

class EStreamDeflate : public Exception {
 public:
  explicit EStreamDeflate(const std::string& message) : Exception("EStreamDeflate", message) {}
};

class TStreamDeflate {
 public:
  static constexpr int kWindowBits = 15;
  static constexpr int kMemLevel = 8;

  TStreamDeflate();
  ~TStreamDeflate();
  TStreamDeflate(const TStreamDeflate&) = delete;
  TStreamDeflate& operator=(const TStreamDeflate&) = delete;

  // ABytes deflated in the context up to a sync flush, without its trailing 00 00 ff ff.
  // A failure leaves the context unusable: the stream must end (EStreamDeflate).
  std::string Flush(std::string_view ABytes);

 private:
  z_stream FZ{};
  bool FBroken = false;
};

}  // namespace qv
