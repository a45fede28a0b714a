#include "web/http_answer.h"

#include "web/ascii_text.h"

namespace qv {

TKeepAlive DecideKeepAlive(const std::string& AVersion, const std::string& AConnection,
                           int ARemaining, int ATimeoutSec) {
  TKeepAlive k;
  k.Http10 = AVersion == "HTTP/1.0";
  k.AskedKeepAlive = SameTextAscii(AConnection, "keep-alive");
  bool wantsOpen = k.Http10 ? k.AskedKeepAlive : !SameTextAscii(AConnection, "close");
  k.StaysOpen = wantsOpen && ARemaining > 0;
  k.Remaining = ARemaining;
  k.TimeoutSec = ATimeoutSec;
  return k;
}

std::string ConnectionLines(const TKeepAlive& AKeepAlive) {
  std::string lines;
  if (!AKeepAlive.Http10) {
    if (!AKeepAlive.StaysOpen) {
      lines = "Connection: Close\r\n";
    } else if (AKeepAlive.AskedKeepAlive) {
      lines = "Connection: Keep-Alive\r\n";
    }
  } else if (AKeepAlive.StaysOpen) {
    lines = "Connection: Keep-Alive\r\n";
  }
  if (AKeepAlive.StaysOpen && AKeepAlive.AskedKeepAlive) {
    lines += "Keep-Alive: timeout=" + std::to_string(AKeepAlive.TimeoutSec) +
             ", max=" + std::to_string(AKeepAlive.Remaining) + "\r\n";
  }
  return lines;
}

std::string BuildHeaderBlock(const std::string& AVersion, const TKeepAlive& AKeepAlive,
                             const std::string& AAcceptEncoding, THttpAnswer& AAnswer) {
  TContentCoding coding = ChooseCoding(AAnswer.ContentType, AAnswer.Body.size(), AAcceptEncoding);
  if (coding != TContentCoding::None) AAnswer.Body = Compress(AAnswer.Body, coding);
  std::string h = AVersion + " " + std::to_string(AAnswer.Status) + " " + AAnswer.Reason + "\r\n";
  h += "Content-Type: " +
       (AAnswer.ContentType.empty() ? std::string("text/html") : AAnswer.ContentType) + "\r\n";
  h += ConnectionLines(AKeepAlive);
  h += "Content-Length: " + std::to_string(AAnswer.Body.size()) + "\r\n";
  h += AAnswer.ExtraHeaders;
  if (coding != TContentCoding::None) {
    h += std::string("Content-Encoding: ") + CodingName(coding) + "\r\n";
  }
  h += "\r\n";
  return h;
}

}  // namespace qv
