#include "tests/support/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace qv::test {
namespace {

using TClock = std::chrono::steady_clock;

// Queries on windows that vanish meanwhile must not end the test.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

bool PollUntil(const std::function<bool()>& ACond, int ATimeoutMs) {
  auto deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (!ACond()) {
    if (TClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Window WindowProperty(Display* ADpy, Window AWin, const char* AName) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(ADpy, AWin, XInternAtom(ADpy, AName, False), 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1 && format == 32) w = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return w;
}

// The window manager has claimed the screen: the root names a check window that names itself.
bool WindowManagerReady(const std::string& ADisplay) {
  Display* dpy = XOpenDisplay(ADisplay.c_str());
  if (!dpy) return false;
  auto old = XSetErrorHandler(IgnoreXError);
  Window check = WindowProperty(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK");
  bool ok = check && WindowProperty(dpy, check, "_NET_SUPPORTING_WM_CHECK") == check;
  XCloseDisplay(dpy);
  XSetErrorHandler(old);
  return ok;
}

// A window manager that has just claimed the screen may still drop a map request; once a
// probe window of ours has been reparented, it manages what clients map.
bool WindowManagerManages(const std::string& ADisplay) {
  Display* dpy = XOpenDisplay(ADisplay.c_str());
  if (!dpy) return false;
  auto old = XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(dpy);
  Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, probe, StructureNotifyMask);
  bool managed = false;
  for (int attempt = 0; attempt < 10 && !managed; ++attempt) {
    XMapWindow(dpy, probe);
    XSync(dpy, False);
    managed = PollUntil(
        [&] {
          Window rootRet, parent;
          Window* children = nullptr;
          unsigned int n = 0;
          if (!XQueryTree(dpy, probe, &rootRet, &parent, &children, &n)) return false;
          if (children) XFree(children);
          return parent != root;
        },
        1000);
    if (!managed) XUnmapWindow(dpy, probe);
  }
  XDestroyWindow(dpy, probe);
  XCloseDisplay(dpy);
  XSetErrorHandler(old);
  return managed;
}

Window FindClassBelow(Display* ADpy, Window AWin, const std::string& AClass) {
  XClassHint hint{};
  XWindowAttributes a;
  if (XGetWindowAttributes(ADpy, AWin, &a) && a.map_state == IsViewable &&
      XGetClassHint(ADpy, AWin, &hint)) {
    bool match = hint.res_class && AClass == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (match) return AWin;
  }
  Window rootRet, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(ADpy, AWin, &rootRet, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i)
      found = FindClassBelow(ADpy, children[i], AClass);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

TXvfbServer::TXvfbServer(const TXvfbOptions& AOptions) : FOptions(AOptions) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("TXvfbServer: pipe failed");
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string screen = std::to_string(FOptions.Width) + "x" +
                             std::to_string(FOptions.Height) + "x" + std::to_string(FOptions.Depth);
  std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                "-screen",   "0",          screen,
                                "-nolisten", "tcp",        "-noreset"};
  argv.insert(argv.end(), FOptions.ExtraArguments.begin(), FOptions.ExtraArguments.end());
  FServer = TChildProcess(argv, "");
  close(fds[1]);
  std::string number;
  auto deadline = TClock::now() + std::chrono::seconds(30);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    FServer.Stop();
    throw std::runtime_error("TXvfbServer: Xvfb did not start");
  }
  FDisplayName = ":" + number;
  if (FOptions.WindowManager) {
    FWindowManager = TChildProcess({"openbox", "--sm-disable"}, FDisplayName);
    if (!PollUntil([&] { return WindowManagerReady(FDisplayName); }, 15000) ||
        !WindowManagerManages(FDisplayName)) {
      StopAll();
      throw std::runtime_error("TXvfbServer: openbox did not claim the screen");
    }
  }
}

TXvfbServer::~TXvfbServer() {
  StopAll();
}

pid_t TXvfbServer::StartClient(const std::vector<std::string>& AArgv) {
  FClients.push_back(std::make_unique<TChildProcess>(AArgv, FDisplayName));
  return FClients.back()->Pid();
}

void TXvfbServer::StopClient(pid_t APid) {
  for (auto it = FClients.begin(); it != FClients.end(); ++it)
    if ((*it)->Pid() == APid) {
      (*it)->Stop();
      FClients.erase(it);
      return;
    }
}

void TXvfbServer::StopAll() {
  while (!FClients.empty()) {
    FClients.back()->Stop();
    FClients.pop_back();
  }
  FWindowManager.Stop();
  FServer.Stop();
}

uint32_t WaitForClientWindow(const std::string& ADisplay, const std::string& AClass,
                             int ATimeoutMs) {
  Display* dpy = XOpenDisplay(ADisplay.c_str());
  if (!dpy) return 0;
  auto old = XSetErrorHandler(IgnoreXError);
  Window found = 0;
  PollUntil(
      [&] {
        found = FindClassBelow(dpy, DefaultRootWindow(dpy), AClass);
        return found != 0;
      },
      ATimeoutMs);
  XCloseDisplay(dpy);
  XSetErrorHandler(old);
  return static_cast<uint32_t>(found);
}

bool WindowOrigin(const std::string& ADisplay, uint32_t AWindow, int& AX, int& AY) {
  Display* dpy = XOpenDisplay(ADisplay.c_str());
  if (!dpy) return false;
  auto old = XSetErrorHandler(IgnoreXError);
  Window child;
  bool ok = XTranslateCoordinates(dpy, AWindow, DefaultRootWindow(dpy), 0, 0, &AX, &AY, &child);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  XSetErrorHandler(old);
  return ok;
}

bool QueryPointer(const std::string& ADisplay, int& AX, int& AY) {
  Display* dpy = XOpenDisplay(ADisplay.c_str());
  if (!dpy) return false;
  Window root, child;
  int wx, wy;
  unsigned int mask;
  bool ok = XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &AX, &AY, &wx, &wy, &mask);
  XCloseDisplay(dpy);
  return ok;
}

}  // namespace qv::test
