// The failure log of unanswered requests: one line a second per kind at most, the count of
// the ones left out on the next line of that kind, kinds apart, the client's text tamed.

#include "web/failure_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/errors.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

std::exception_ptr Raised(int AWhich) {
  try {
    if (AWhich == 0) throw ERangeError();
    throw std::out_of_range("vector");
  } catch (...) {
    return std::current_exception();
  }
}

TEST(FailureLog, OneLineASecondPerKindWithTheCountLeftOut) {
  struct TCase {
    std::chrono::milliseconds At;
    const char* Step;
    int Failure;
    const char* Line;  // empty: left out
  } cases[] = {
      {0ms, "pass", 0,
       "Request GET /json closed without an answer (pass failed): ERangeError: Range check error"},
      {200ms, "pass", 0, ""},
      {500ms, "pass", 0, ""},
      // Another kind has a second of its own.
      {600ms, "pass", 1,
       "Request GET /json closed without an answer (pass failed): std::out_of_range: vector"},
      {700ms, "request", 0,
       "Request GET /json closed without an answer (request failed): ERangeError: Range check "
       "error"},
      {1000ms, "pass", 0,
       "Request GET /json closed without an answer (pass failed): ERangeError: Range check error "
       "[2 more like it left out]"},
      {1999ms, "pass", 0, ""},
      {2000ms, "pass", 0,
       "Request GET /json closed without an answer (pass failed): ERangeError: Range check error "
       "[1 more like it left out]"},
  };
  const auto start = std::chrono::steady_clock::time_point{} + 100s;
  auto now = start;
  std::vector<std::string> lines;
  TFailureLog log([&] { return now; }, [&](const std::string& ALine) { lines.push_back(ALine); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.At.count());
    now = start + c.At;
    lines.clear();
    log.Report(c.Step, "GET /json", Raised(c.Failure));
    if (*c.Line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.Line);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST(FailureLog, OtherLinesKeepToTheBoundUnderAKindOfTheirOwn) {
  const auto start = std::chrono::steady_clock::time_point{} + 100s;
  auto now = start;
  std::vector<std::string> lines;
  TFailureLog log([&] { return now; }, [&](const std::string& ALine) { lines.push_back(ALine); });
  log.Tell("stream origin", "refused");
  now = start + 200ms;
  log.Tell("stream origin", "refused");
  log.Report("pass", "GET /json", Raised(0));
  now = start + 1000ms;
  log.Tell("stream origin", "refused");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "refused",
                       "Request GET /json closed without an answer (pass failed): ERangeError: "
                       "Range check error",
                       "refused [1 more like it left out]"}));
  EXPECT_EQ(PrintableClientText("a\x1b[2Jb\n"), "a?[2Jb?");
}

TEST(FailureLog, TheClientsTextCannotForgeLines) {
  std::vector<std::string> lines;
  TFailureLog log([] { return std::chrono::steady_clock::now(); },
                  [&](const std::string& ALine) { lines.push_back(ALine); });
  log.Report("request", "GET /x\r\nListening on port 1" + std::string(300, 'a'), Raised(0));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(lines[0].find("GET /x??Listening"), std::string::npos);
  EXPECT_NE(lines[0].find("a... closed"), std::string::npos);
}

}  // namespace
}  // namespace qv
