#pragma once
// Drives one qv-test-window process over its pipes: commands and their answers, and the
// input events the program reports meanwhile.

#include <cstdint>
#include <deque>
#include <string>

#include "platform/rect.h"
#include "tests/support/child_process.h"

namespace qv::test {

// Where the build put qv-test-window.
std::string TestWindowProgram();

struct TFrameInfo {
  uint32_t TopLevel = 0;  // the WM frame, or the window itself without a window manager
  int X = 0, Y = 0, Width = 0, Height = 0;  // root coordinates, border included
};

// The top-level's rectangle as the desktop code reports window rectangles.
inline TRect RectOf(const TFrameInfo& AFrame) {
  return {AFrame.X, AFrame.Y, AFrame.X + AFrame.Width, AFrame.Y + AFrame.Height};
}

class TTestWindowClient {
 public:
  explicit TTestWindowClient(const std::string& ADisplay);
  ~TTestWindowClient();

  pid_t Pid() const { return FProcess.Pid(); }
  // Sends one command line and returns its answer; throws std::runtime_error when none comes
  // within ATimeoutMs.
  std::string Command(const std::string& ALine, int ATimeoutMs = 15000);
  // A command that must answer "done"; throws with the answer otherwise.
  void Do(const std::string& ALine);
  // Opens a window and returns the XID of the client window.
  uint32_t Open(const std::string& AName, int AX, int AY, int AWidth, int AHeight,
                const std::string& AColour);
  TFrameInfo Frame(const std::string& AName);

  // The next reported input event line ("button ...", "motion ...", "key ..."), or "" when
  // none arrives within ATimeoutMs.
  std::string NextEvent(int ATimeoutMs = 2000);
  // The next event line that starts with APrefix; earlier events are dropped.
  std::string WaitEvent(const std::string& APrefix, int ATimeoutMs = 5000);
  void DropEvents();

 private:
  // Reads one line; false after ATimeoutMs.
  bool ReadLine(std::string& ALine, int ATimeoutMs);
  static bool IsEvent(const std::string& ALine);

  TChildProcess FProcess;
  std::string FBuffer;
  std::deque<std::string> FEvents;
};

}  // namespace qv::test
