#include "tests/support/test_window_client.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

namespace qv::test {

using TClock = std::chrono::steady_clock;

std::string TestWindowProgram() {
  return QV_TEST_WINDOW_PROGRAM;
}

TTestWindowClient::TTestWindowClient(const std::string& ADisplay)
    : FProcess({TestWindowProgram()}, ADisplay, true) {}

TTestWindowClient::~TTestWindowClient() {
  if (FProcess.StdinFd() >= 0) {
    const char quit[] = "quit\n";
    [[maybe_unused]] ssize_t n = write(FProcess.StdinFd(), quit, sizeof quit - 1);
  }
  FProcess.Stop();
}

bool TTestWindowClient::IsEvent(const std::string& ALine) {
  return ALine.rfind("button ", 0) == 0 || ALine.rfind("motion ", 0) == 0 ||
         ALine.rfind("key ", 0) == 0;
}

bool TTestWindowClient::ReadLine(std::string& ALine, int ATimeoutMs) {
  auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    size_t eol = FBuffer.find('\n');
    if (eol != std::string::npos) {
      ALine = FBuffer.substr(0, eol);
      FBuffer.erase(0, eol + 1);
      return true;
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    pollfd p{FProcess.StdoutFd(), POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = read(FProcess.StdoutFd(), buf, sizeof buf);
    if (n <= 0) return false;
    FBuffer.append(buf, static_cast<size_t>(n));
  }
}

std::string TTestWindowClient::Command(const std::string& ALine, int ATimeoutMs) {
  std::string line = ALine + "\n";
  if (write(FProcess.StdinFd(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("qv-test-window: cannot send: " + ALine);
  auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  std::string answer;
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    if (!ReadLine(answer, left > 0 ? left : 0))
      throw std::runtime_error("qv-test-window: no answer to: " + ALine);
    if (!IsEvent(answer)) return answer;
    FEvents.push_back(answer);
  }
}

void TTestWindowClient::Do(const std::string& ALine) {
  std::string answer = Command(ALine);
  if (answer != "done") throw std::runtime_error("qv-test-window: " + ALine + " -> " + answer);
}

uint32_t TTestWindowClient::Open(const std::string& AName, int AX, int AY, int AWidth, int AHeight,
                                 const std::string& AColour) {
  std::ostringstream cmd;
  cmd << "open " << AName << " " << AX << " " << AY << " " << AWidth << " " << AHeight << " "
      << AColour;
  std::string answer = Command(cmd.str());
  std::istringstream in(answer);
  std::string word, name;
  uint32_t id = 0;
  if (!(in >> word >> name >> id) || word != "opened" || name != AName)
    throw std::runtime_error("qv-test-window: " + cmd.str() + " -> " + answer);
  return id;
}

TFrameInfo TTestWindowClient::Frame(const std::string& AName) {
  std::string answer = Command("frame " + AName);
  std::istringstream in(answer);
  std::string word, name;
  TFrameInfo f;
  if (!(in >> word >> name >> f.TopLevel >> f.X >> f.Y >> f.Width >> f.Height) || word != "frame")
    throw std::runtime_error("qv-test-window: frame " + AName + " -> " + answer);
  return f;
}

std::string TTestWindowClient::NextEvent(int ATimeoutMs) {
  if (!FEvents.empty()) {
    std::string e = FEvents.front();
    FEvents.pop_front();
    return e;
  }
  auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  std::string line;
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    if (!ReadLine(line, left > 0 ? left : 0)) return "";
    if (IsEvent(line)) return line;
  }
}

std::string TTestWindowClient::WaitEvent(const std::string& APrefix, int ATimeoutMs) {
  auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    std::string e = NextEvent(left > 0 ? left : 0);
    if (e.empty() || e.rfind(APrefix, 0) == 0) return e;
  }
}

void TTestWindowClient::DropEvents() {
  FEvents.clear();
  while (!NextEvent(0).empty()) {
  }
}

}  // namespace qv::test
