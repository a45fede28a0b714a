// The answer rules: connection lines, compression choice, header block order, template step,
// cross-site refusal.
#include <gtest/gtest.h>
#include <zlib.h>

#include "web/compression.h"
#include "web/http_answer.h"
#include "web/template_step.h"

namespace qv {
namespace {

TEST(KeepAlive, ConnectionLinesByVersionValueAndCount) {
  struct TCase {
    const char* Version;
    const char* Connection;
    int Remaining;
    bool StaysOpen;
    const char* Lines;
  };
  const TCase cases[] = {
      {"HTTP/1.1", "keep-alive", 99, true,
       "Connection: Keep-Alive\r\nKeep-Alive: timeout=10, max=99\r\n"},
      {"HTTP/1.1", "Keep-Alive", 5, true,
       "Connection: Keep-Alive\r\nKeep-Alive: timeout=10, max=5\r\n"},
      {"HTTP/1.1", "", 99, true, ""},
      {"HTTP/1.1", "close", 99, false, "Connection: Close\r\n"},
      {"HTTP/1.1", "CLOSE", 99, false, "Connection: Close\r\n"},
      {"HTTP/1.1", "keep-alive", 0, false, "Connection: Close\r\n"},
      {"HTTP/1.1", "", 0, false, "Connection: Close\r\n"},
      {"HTTP/1.1", "keep-alive, Upgrade", 50, true, ""},
      {"HTTP/1.0", "", 99, false, ""},
      {"HTTP/1.0", "keep-alive", 99, true,
       "Connection: Keep-Alive\r\nKeep-Alive: timeout=10, max=99\r\n"},
      {"HTTP/1.0", "keep-alive", 0, false, ""},
      {"HTTP/1.0", "close", 99, false, ""},
  };
  for (const TCase& c : cases) {
    TKeepAlive k = DecideKeepAlive(c.Version, c.Connection, c.Remaining, 10);
    EXPECT_EQ(k.StaysOpen, c.StaysOpen) << c.Version << " " << c.Connection << " " << c.Remaining;
    EXPECT_EQ(ConnectionLines(k), c.Lines)
        << c.Version << " " << c.Connection << " " << c.Remaining;
  }
}

TEST(Compression, ChoiceByTypeSizeAndAcceptEncoding) {
  struct TCase {
    const char* Type;
    size_t Size;
    const char* Accept;
    TContentCoding Coding;
  };
  const TCase cases[] = {
      {"application/x-javascript", 499, "gzip, deflate", TContentCoding::None},
      {"application/x-javascript", 500, "gzip, deflate", TContentCoding::Deflate},
      {"application/x-javascript", 500, "gzip", TContentCoding::Gzip},
      {"application/x-javascript", 500, "GZIP", TContentCoding::None},
      {"application/x-javascript", 500, "", TContentCoding::None},
      {"text/html", 5000000, "deflate", TContentCoding::Deflate},
      {"text/html", 5000001, "deflate", TContentCoding::None},
      {"", 600, "gzip", TContentCoding::Gzip},
      {"application/json", 600, "gzip", TContentCoding::Gzip},
      {"text/xml", 600, "gzip", TContentCoding::Gzip},
      {"image/png", 600, "gzip", TContentCoding::None},
      {"image/jpeg", 600, "deflate", TContentCoding::None},
      {"Text/HTML", 600, "gzip", TContentCoding::None},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChooseCoding(c.Type, c.Size, c.Accept), c.Coding)
        << c.Type << " " << c.Size << " " << c.Accept;
  }
}

std::string Inflate(const std::string& AData, int AWindowBits) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, AWindowBits), Z_OK);
  std::string out(100000, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  zs.avail_in = static_cast<uInt>(AData.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

TEST(Compression, RawDeflateAndGzipRoundTrip) {
  std::string body(3000, 'a');
  for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
  std::string raw = Compress(body, TContentCoding::Deflate);
  std::string gz = Compress(body, TContentCoding::Gzip);
  EXPECT_EQ(Inflate(raw, -MAX_WBITS), body);
  ASSERT_GE(gz.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
  EXPECT_EQ(Inflate(gz, MAX_WBITS + 16), body);
}

TEST(HeaderBlock, LinesInTheirOrder) {
  THttpAnswer a;
  a.ContentType = "application/x-javascript";
  a.ExtraHeaders = kNoCacheLines;
  a.Body = std::string(600, 'x');
  TKeepAlive k = DecideKeepAlive("HTTP/1.1", "keep-alive", 99, 10);
  std::string head = BuildHeaderBlock("HTTP/1.1", k, "gzip, deflate", a);
  EXPECT_EQ(head,
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: application/x-javascript\r\n"
            "Connection: Keep-Alive\r\n"
            "Keep-Alive: timeout=10, max=99\r\n"
            "Content-Length: " +
                std::to_string(a.Body.size()) +
                "\r\n"
                "Pragma: no-cache\r\n"
                "Expires: -1\r\n"
                "Content-Encoding: deflate\r\n"
                "\r\n");
  EXPECT_LT(a.Body.size(), 600u);

  THttpAnswer empty;
  empty.ExtraHeaders = kNoCacheLines;
  EXPECT_EQ(BuildHeaderBlock("HTTP/1.0", DecideKeepAlive("HTTP/1.0", "", 99, 10), "gzip", empty),
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
            "Pragma: no-cache\r\nExpires: -1\r\n\r\n");
}

TEST(TemplateStep, DropsTagsAndRowBlocks) {
  EXPECT_EQ(ApplyTemplate("<html><body>plain</body></html>"), "<html><body>plain</body></html>");
  EXPECT_EQ(ApplyTemplate("a<#name>b"), "ab");
  EXPECT_EQ(ApplyTemplate("a<#TABLE_ROWS x>row<#y>row<#/TABLE_ROWS>b"), "ab");
  EXPECT_EQ(ApplyTemplate("a<#unclosed"), "a<#unclosed");
  EXPECT_EQ(ApplyTemplate("if (a <# b) x > y"), "if (a  y");
  EXPECT_EQ(ApplyTemplate("a < b > c"), "a < b > c");
}

}  // namespace
}  // namespace qv
