#pragma once
// An answer and the bytes of its header block.

#include <string>

#include "web/compression.h"

namespace qv {

struct THttpAnswer {
  int Status = 200;
  std::string Reason = "OK";
  std::string ContentType;   // empty: "text/html"
  std::string ExtraHeaders;  // whole lines, each ending in CR LF
  std::string Body;
  bool HeadOnly = false;         // send the header block of Body, but not Body
  bool CloseConnection = false;  // the connection closes after this answer, whatever was asked
};

// The no-cache lines of "/", "/json" and "/mouse".
constexpr const char* kNoCacheLines = "Pragma: no-cache\r\nExpires: -1\r\n";
// Pages may be framed by this server's own pages only: no other site can lay the desktop
// under a transparent frame and borrow the user's clicks.
constexpr const char* kFramingLines =
    "Content-Security-Policy: frame-ancestors 'self'\r\nX-Frame-Options: SAMEORIGIN\r\n";

// What a request decides about its connection.
struct TKeepAlive {
  bool Http10 = false;
  bool AskedKeepAlive = false;  // the Connection value was "keep-alive"
  bool StaysOpen = false;
  int Remaining = 0;   // the connection's request count after this request
  int TimeoutSec = 0;  // the idle limit the Keep-Alive line announces
};

// The decision for a request of version AVersion with Connection value AConnection that
// brought the connection's count down to ARemaining, on a server whose idle limit is
// ATimeoutSec.
TKeepAlive DecideKeepAlive(const std::string& AVersion, const std::string& AConnection,
                           int ARemaining, int ATimeoutSec);

// The connection lines of the header block (each ending in CR LF; may be empty).
std::string ConnectionLines(const TKeepAlive& AKeepAlive);

// Compresses AAnswer's body when the rules say so and gives the whole header block,
// ending with the empty line: status line, Content-Type, connection lines, Content-Length,
// extra lines, Content-Encoding.
std::string BuildHeaderBlock(const std::string& AVersion, const TKeepAlive& AKeepAlive,
                             const std::string& AAcceptEncoding, THttpAnswer& AAnswer);

}  // namespace qv
