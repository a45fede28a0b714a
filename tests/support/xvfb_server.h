#pragma once
// A private X server for tests: Xvfb on a display number it picks itself (-displayfd, so a
// display someone else uses is never touched), optionally with openbox as window manager,
// plus the X clients a test starts on it. Everything is stopped by PID, clients first.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace qv::test {

struct TXvfbOptions {
  int Width = 1280;
  int Height = 800;
  bool WindowManager = true;
  int Depth = 24;
  std::vector<std::string> ExtraArguments{};  // for Xvfb, e.g. {"-extension", "MIT-SHM"}
};

class TXvfbServer {
 public:
  // Starts the server and waits until it accepts connections (and, with a window manager,
  // until the manager has claimed the screen). Throws std::runtime_error when it cannot.
  explicit TXvfbServer(const TXvfbOptions& AOptions = {});
  ~TXvfbServer();
  TXvfbServer(const TXvfbServer&) = delete;
  TXvfbServer& operator=(const TXvfbServer&) = delete;

  // ":N", for XOpenDisplay and DISPLAY.
  const std::string& DisplayName() const { return FDisplayName; }
  pid_t Pid() const { return FServer.Pid(); }
  int Width() const { return FOptions.Width; }
  int Height() const { return FOptions.Height; }

  // Starts an X client on this display; it is stopped at the latest with the server.
  pid_t StartClient(const std::vector<std::string>& AArgv);
  void StopClient(pid_t APid);
  // Clients in reverse order of their start, then the window manager, then the server.
  void StopAll();

 private:
  TXvfbOptions FOptions;
  std::string FDisplayName;
  TChildProcess FServer;
  TChildProcess FWindowManager;
  std::vector<std::unique_ptr<TChildProcess>> FClients;
};

// Waits until a viewable client window whose WM_CLASS class is AClass exists on the display
// (below a window manager's frame or not) and returns its XID; 0 after ATimeoutMs.
uint32_t WaitForClientWindow(const std::string& ADisplay, const std::string& AClass,
                             int ATimeoutMs = 10000);

// The root coordinates of the window's top-left corner (inside its border); false when the
// window or the display cannot be reached.
bool WindowOrigin(const std::string& ADisplay, uint32_t AWindow, int& AX, int& AY);

// Where the pointer is, in root coordinates; false when the display cannot be opened.
bool QueryPointer(const std::string& ADisplay, int& AX, int& AY);

}  // namespace qv::test
