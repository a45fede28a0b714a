// Request bytes through the connection class, over a socket pair, with a router that answers
// every request with its own target (now, after a wait with WatchForClose, or by Abort).
//
// Two kinds of input, chosen by the first byte:
// - arbitrary bytes: the connection must end once the peer has sent everything and shut its
//   side down; what comes back must be whole answers, one per request the router answered,
//   in order, each carrying its request's target;
// - pipelined requests written from the fuzz data (versions, Connection values, extra
//   headers, bodies, the last one possibly cut inside its head): the answers must be exactly
//   those a reference of the keep-alive rules expects, with the expected connection lines.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "web/http_connection.h"

namespace asio = boost::asio;

namespace {

struct TRouter : qv::IRequestRouter {
  std::vector<std::string> Targets;   // every request handed over
  std::vector<std::string> Answered;  // the targets answered, in order
  std::shared_ptr<qv::THttpConnection> Waiting;
  std::string WaitingTarget;
  bool Closed = false;
  bool Plain = false;  // answers every request at once

  void HandleRequest(const std::shared_ptr<qv::THttpConnection>& AConnection,
                     const qv::THttpRequest& ARequest) override {
    QV_FUZZ_CHECK(!Closed && !Waiting, "a request arrived on a closed or busy connection");
    Targets.push_back(ARequest.Target);
    if (Plain) {
      Answer(*AConnection, ARequest.Target);
    } else if (ARequest.Target.find("abort") != std::string::npos) {
      AConnection->Abort();
    } else if (ARequest.Target.find("wait") != std::string::npos) {
      Waiting = AConnection;
      WaitingTarget = ARequest.Target;
      AConnection->WatchForClose();
    } else {
      Answer(*AConnection, ARequest.Target);
    }
  }
  void ConnectionClosed(qv::THttpConnection&) override { Closed = true; }
  void Answer(qv::THttpConnection& AConnection, const std::string& ATarget) {
    Answered.push_back(ATarget);
    qv::THttpAnswer a;
    a.ContentType = "application/octet-stream";  // never compressed: the body stays readable
    a.Body = ATarget;
    AConnection.Send(std::move(a));
  }
  void AnswerWaiting() {
    auto c = std::move(Waiting);
    Waiting.reset();
    if (c->IsOpen()) Answer(*c, WaitingTarget);
  }
};

// Runs the connection over AInput; gives back every byte it sent.
std::string Exchange(const std::string& AInput, TRouter& ARouter) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) std::abort();
  std::string out;
  {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.assign(asio::ip::tcp::v4(), fds[0]);
    auto c = std::make_shared<qv::THttpConnection>(std::move(s), ARouter);
    c->Begin();
    c.reset();
    size_t sent = 0;
    bool shut = false;
    int quiet = 0;
    char buf[65536];
    while (quiet < 200) {
      bool moved = false;
      if (sent < AInput.size()) {
        ssize_t n = send(fds[1], AInput.data() + sent, AInput.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<size_t>(n);
          moved = true;
        } else if (n < 0 && errno != EAGAIN) {
          sent = AInput.size();  // the connection has gone
        }
      }
      for (ssize_t n; (n = recv(fds[1], buf, sizeof buf, 0)) > 0; moved = true) out.append(buf, n);
      io.restart();
      if (io.poll() > 0) moved = true;
      if (moved) {
        quiet = 0;
        continue;
      }
      ++quiet;
      if (quiet < 3) continue;
      // Everything sent and nothing moves: answer a waiting request, or end the input.
      if (ARouter.Waiting) {
        ARouter.AnswerWaiting();
        quiet = 0;
      } else if (sent == AInput.size() && !shut) {
        shutdown(fds[1], SHUT_WR);
        shut = true;
        quiet = 0;
      } else if (ARouter.Closed) {
        break;
      }
    }
    QV_FUZZ_CHECK(ARouter.Closed, "the connection stays open after the peer's end (%zu bytes)",
                  AInput.size());
  }
  close(fds[1]);
  return out;
}

struct TAnswer {
  std::string Head, Body;
};

// The answers in AOut, each a head with Content-Length and that many body bytes.
std::vector<TAnswer> SplitAnswers(const std::string& AOut) {
  std::vector<TAnswer> answers;
  size_t p = 0;
  while (p < AOut.size()) {
    size_t end = AOut.find("\r\n\r\n", p);
    QV_FUZZ_CHECK(end != std::string::npos, "a cut answer head at %zu", p);
    TAnswer a;
    a.Head = AOut.substr(p, end + 4 - p);
    QV_FUZZ_CHECK(a.Head.starts_with("HTTP/"), "an answer without status line");
    size_t cl = a.Head.find("\r\nContent-Length: ");
    QV_FUZZ_CHECK(cl != std::string::npos, "an answer without Content-Length");
    size_t length = std::stoul(a.Head.substr(cl + 18));
    QV_FUZZ_CHECK(end + 4 + length <= AOut.size(), "a cut answer body");
    a.Body = AOut.substr(end + 4, length);
    answers.push_back(a);
    p = end + 4 + length;
  }
  return answers;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

struct TPlanned {
  std::string Version;     // "1.0" or "1.1"
  std::string Connection;  // empty: no header
  std::string Target;
};

// The connection lines the reference expects for a request, and whether it keeps the
// connection open, once the request count has dropped to ARemaining.
bool ExpectLines(const TPlanned& AReq, int ARemaining, std::string& ALines) {
  const bool v10 = AReq.Version == "1.0";
  const bool askedKeep = SameText(AReq.Connection, "keep-alive");
  bool open = v10 ? askedKeep : !SameText(AReq.Connection, "close");
  if (ARemaining == 0) open = false;
  ALines.clear();
  if (!v10 && !open) ALines = "Connection: Close\r\n";
  if (open && (v10 || askedKeep)) ALines = "Connection: Keep-Alive\r\n";
  if (open && askedKeep)
    ALines += "Keep-Alive: timeout=10, max=" + std::to_string(ARemaining) + "\r\n";
  return open;
}

std::string ConnectionLinesOf(const std::string& AHead) {
  std::string lines;
  size_t p = AHead.find("\r\n") + 2;
  while (p < AHead.size()) {
    size_t e = AHead.find("\r\n", p);
    std::string line = AHead.substr(p, e + 2 - p);
    if (line.starts_with("Connection: ") || line.starts_with("Keep-Alive: ")) lines += line;
    p = e + 2;
  }
  return lines;
}

void RawBytes(const std::string& AInput) {
  TRouter router;
  const std::string out = Exchange(AInput, router);
  const std::vector<TAnswer> answers = SplitAnswers(out);
  QV_FUZZ_CHECK(answers.size() == router.Answered.size(), "%zu answers for %zu answered requests",
                answers.size(), router.Answered.size());
  for (size_t i = 0; i < answers.size(); ++i)
    QV_FUZZ_CHECK(answers[i].Body == router.Answered[i], "answer %zu is not its request's", i);
  // A request needs a head that ends in an empty line; no more of them can be read.
  size_t heads = 0;
  for (size_t p = 0; (p = AInput.find("\n", p)) != std::string::npos; ++p)
    if (AInput.compare(p + 1, 1, "\n") == 0 || AInput.compare(p + 1, 2, "\r\n") == 0) ++heads;
  QV_FUZZ_CHECK(router.Targets.size() <= heads, "%zu requests from %zu heads",
                router.Targets.size(), heads);
}

void Pipelined(FuzzedDataProvider& AIn) {
  static const char* const kConnection[] = {"",      "keep-alive", "close",          "Keep-Alive",
                                            "CLOSE", "upgrade",    "keep-alive, te", " keep-alive"};
  std::vector<TPlanned> plan;
  std::string input;
  const int count = AIn.ConsumeIntegralInRange(1, 110);
  for (int i = 0; i < count; ++i) {
    TPlanned r;
    r.Version = AIn.ConsumeBool() ? "1.1" : "1.0";
    r.Connection = kConnection[AIn.ConsumeIntegralInRange(0, 7)];
    r.Target = "/t" + std::to_string(i);
    std::string extra = AIn.ConsumeRandomLengthString(40);
    for (char& ch : extra)
      if (static_cast<unsigned char>(ch) < 0x21 || static_cast<unsigned char>(ch) > 0x7E) ch = '.';
    if (!extra.empty() && extra.find_first_of("?#") == std::string::npos) r.Target += "?" + extra;
    const std::string method = AIn.ConsumeBool() ? "GET" : AIn.ConsumeBool() ? "get" : "POST";
    std::string req = method + " " + r.Target + " HTTP/" + r.Version + "\r\n";
    req += "Host: 127.0.0.1\r\n";
    // The value is trimmed of blanks by the parser, so " keep-alive" is "keep-alive".
    if (!r.Connection.empty()) req += "Connection:" + r.Connection + "\r\n";
    const int headers = AIn.ConsumeIntegralInRange(0, 4);
    for (int h = 0; h < headers; ++h) req += "X-H" + std::to_string(h) + ": " + extra + "\r\n";
    std::string body;
    if (AIn.ConsumeIntegralInRange(0, 3) == 0) body = AIn.ConsumeRandomLengthString(100);
    if (!body.empty()) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    if (r.Connection == " keep-alive") r.Connection = "keep-alive";
    plan.push_back(r);
    input += req;
    if (i == count - 1 && AIn.ConsumeBool()) {
      // Cut inside the head: this request never arrives whole.
      size_t head = req.find("\r\n\r\n");
      input.resize(input.size() - req.size() + AIn.ConsumeIntegralInRange<size_t>(0, head + 2));
      plan.pop_back();
    }
  }

  TRouter router;
  router.Plain = true;
  const std::vector<TAnswer> answers = SplitAnswers(Exchange(input, router));
  size_t expected = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    ++expected;
    std::string lines;
    const bool open = ExpectLines(plan[i], 100 - static_cast<int>(i + 1), lines);
    QV_FUZZ_CHECK(i < answers.size(), "request %zu of %zu was not answered", i, plan.size());
    QV_FUZZ_CHECK(answers[i].Body == plan[i].Target, "answer %zu is for %s", i,
                  answers[i].Body.c_str());
    QV_FUZZ_CHECK(answers[i].Head.starts_with("HTTP/" + plan[i].Version + " 200 OK\r\n"),
                  "status line of answer %zu: %s", i, answers[i].Head.c_str());
    QV_FUZZ_CHECK(ConnectionLinesOf(answers[i].Head) == lines,
                  "connection lines of answer %zu (version %s, Connection \"%s\"): \"%s\", "
                  "reference \"%s\"",
                  i, plan[i].Version.c_str(), plan[i].Connection.c_str(),
                  ConnectionLinesOf(answers[i].Head).c_str(), lines.c_str());
    if (!open) break;
  }
  QV_FUZZ_CHECK(answers.size() == expected, "%zu answers, reference %zu", answers.size(), expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  if (AData[0] & 1) {
    FuzzedDataProvider in(AData + 1, ASize - 1);
    Pipelined(in);
  } else {
    RawBytes(std::string(reinterpret_cast<const char*>(AData + 1), ASize - 1));
  }
  return 0;
}
