// qv-test-window: an X client that tests drive over stdin/stdout. It opens plain coloured
// windows, paints into them, moves, stacks and maps them on command, and reports the input
// events it receives. Every command is answered with one line once the X server (and, where
// one runs, the window manager) has carried it out.
//
// Each window's picture lives in a pixmap that is also the window's background, so the
// server repaints exposed areas by itself and a painted picture is on screen as soon as
// the server has processed the drawing requests.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TTestWin {
  std::string Name;
  Window Id = 0;
  Pixmap Picture = 0;
  int Width = 0;
  int Height = 0;
  unsigned long Base = 0;
  bool Exposed = false;
  bool Mapped = false;
  bool Destroyed = false;
  int ConfigureCount = 0;
};

Display* GDisplay = nullptr;
Window GRoot = 0;
int GScreen = 0;
Visual* GVisual = nullptr;
int GDepth = 0;
GC GGc = nullptr;
std::map<std::string, TTestWin> GWindows;
bool GXError = false;

Atom AtomOf(const char* name) {
  return XInternAtom(GDisplay, name, False);
}

// Windows of the window manager vanish at its own pace; a query on one of them must not end
// the program.
int OnXError(Display*, XErrorEvent*) {
  GXError = true;
  return 0;
}

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

TTestWin* FindById(Window id) {
  for (auto& [name, w] : GWindows)
    if (w.Id == id) return &w;
  return nullptr;
}

void HandleEvent(XEvent& e) {
  TTestWin* w = FindById(e.xany.window);
  if (!w) return;
  switch (e.type) {
    case Expose:
      w->Exposed = true;
      break;
    case MapNotify:
      w->Mapped = true;
      break;
    case UnmapNotify:
      w->Mapped = false;
      w->Exposed = false;
      break;
    case ConfigureNotify:
      ++w->ConfigureCount;
      break;
    case DestroyNotify:
      w->Destroyed = true;
      break;
    case ButtonPress:
    case ButtonRelease:
      Say("button " + w->Name + (e.type == ButtonPress ? " press " : " release ") +
          std::to_string(e.xbutton.button) + " " + std::to_string(e.xbutton.x) + " " +
          std::to_string(e.xbutton.y));
      break;
    case MotionNotify:
      Say("motion " + w->Name + " " + std::to_string(e.xmotion.x) + " " +
          std::to_string(e.xmotion.y));
      break;
    case KeyPress:
    case KeyRelease: {
      const char* sym = XKeysymToString(XLookupKeysym(&e.xkey, 0));
      Say("key " + w->Name + (e.type == KeyPress ? " press " : " release ") +
          (sym ? sym : "NoSymbol"));
      break;
    }
    default:
      break;
  }
}

void Pump() {
  while (XPending(GDisplay)) {
    XEvent e;
    XNextEvent(GDisplay, &e);
    HandleEvent(e);
  }
}

// Waits until cond holds, handling events meanwhile; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    XSync(GDisplay, False);
    Pump();
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{ConnectionNumber(GDisplay), POLLIN, 0};
    poll(&p, 1, 10);
  }
}

bool WindowManagerRuns() {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window check = 0;
  if (XGetWindowProperty(GDisplay, GRoot, AtomOf("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1 && format == 32) check = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  if (!check) return false;
  GXError = false;
  XWindowAttributes a;
  bool ok = XGetWindowAttributes(GDisplay, check, &a) && !GXError;
  XSync(GDisplay, False);
  return ok && !GXError;
}

// The root's child that holds w: the window manager's frame, or w itself.
Window TopLevelOf(Window w) {
  for (;;) {
    Window rootRet, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    GXError = false;
    if (!XQueryTree(GDisplay, w, &rootRet, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == GRoot || parent == 0) return w;
    w = parent;
  }
}

bool GetAttributes(Window w, XWindowAttributes& a) {
  GXError = false;
  bool ok = w && XGetWindowAttributes(GDisplay, w, &a);
  XSync(GDisplay, False);
  return ok && !GXError;
}

bool IsShown(Window w) {
  XWindowAttributes a;
  return GetAttributes(w, a) && a.map_state == IsViewable;
}

long WmState(Window w) {
  Atom wmState = AtomOf("WM_STATE");
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(GDisplay, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (count >= 1 && format == 32) state = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return state;
}

Window ActiveWindow() {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(GDisplay, GRoot, AtomOf("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1 && format == 32) w = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return w;
}

// Whether the window manager lists w among the clients it manages (_NET_CLIENT_LIST).
bool ListedByManager(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool listed = false;
  if (XGetWindowProperty(GDisplay, GRoot, AtomOf("_NET_CLIENT_LIST"), 0, 1 << 16, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const Window* clients = reinterpret_cast<Window*>(data);
      listed = std::find(clients, clients + count, w) != clients + count;
    }
    XFree(data);
  }
  return listed;
}

// Viewable children of the root that reach onto the screen, bottom first (a window manager
// may keep a mapped helper window off the screen).
std::vector<Window> ViewableStack() {
  std::vector<Window> out;
  Window rootRet, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(GDisplay, GRoot, &rootRet, &parent, &children, &n)) return out;
  const int sw = DisplayWidth(GDisplay, GScreen), sh = DisplayHeight(GDisplay, GScreen);
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!GetAttributes(children[i], a) || a.map_state != IsViewable) continue;
    int w = a.width + 2 * a.border_width, h = a.height + 2 * a.border_width;
    if (a.x < sw && a.y < sh && a.x + w > 0 && a.y + h > 0) out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

int MaskShift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// An 8-bit channel placed in a mask of any width (5 or 6 bits on a 16-bit screen).
unsigned long Channel(unsigned value, unsigned long mask) {
  const unsigned long top = mask >> MaskShift(mask);
  return (value * top + 127) / 255 << MaskShift(mask);
}

unsigned long PixelOf(unsigned r, unsigned g, unsigned b) {
  return Channel(r, GVisual->red_mask) | Channel(g, GVisual->green_mask) |
         Channel(b, GVisual->blue_mask);
}

bool ParseColour(const std::string& text, unsigned long& pixel) {
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  unsigned long v = std::stoul(text, nullptr, 16);
  pixel = PixelOf((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  return true;
}

void FillPicture(TTestWin& w, int x, int y, int width, int height, unsigned long pixel) {
  XSetForeground(GDisplay, GGc, pixel);
  XFillRectangle(GDisplay, w.Picture, GGc, x, y, width, height);
  XClearArea(GDisplay, w.Id, x, y, width, height, False);
}

void SetNormalHints(Window id, int x, int y, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize | PPosition | PSize | PWinGravity;
  hints->x = x;
  hints->y = y;
  hints->width = width;
  hints->height = height;
  hints->win_gravity = NorthWestGravity;
  XSetWMNormalHints(GDisplay, id, hints);
  XFree(hints);
}

// A window manager that is still starting up can drop a map request; asking again is
// harmless when it did not.
bool MapAndWait(TTestWin& w) {
  const Window id = w.Id;
  // A window manager maps the frame before it has done managing the window: the window is
  // ready once the manager lists it among its clients too.
  const bool managed = WindowManagerRuns();
  auto shown = [&] {
    return w.Exposed && w.Mapped && IsShown(TopLevelOf(id)) && (!managed || ListedByManager(id));
  };
  for (int attempt = 0; attempt < 8; ++attempt) {
    w.Exposed = false;
    XMapWindow(GDisplay, id);
    if (WaitUntil(shown, 1000)) return true;
    if (!WindowManagerRuns()) break;
    XUnmapWindow(GDisplay, id);
  }
  return WaitUntil(shown, 1000);
}

std::string Open(std::istringstream& in) {
  std::string name, colour;
  int x, y, width, height;
  if (!(in >> name >> x >> y >> width >> height >> colour))
    return "error usage: open NAME X Y W H RRGGBB";
  if (GWindows.count(name)) return "error window exists: " + name;
  if (width <= 0 || height <= 0) return "error bad size";
  unsigned long pixel;
  if (!ParseColour(colour, pixel)) return "error bad colour: " + colour;

  TTestWin w;
  w.Name = name;
  w.Width = width;
  w.Height = height;
  w.Base = pixel;
  w.Picture = XCreatePixmap(GDisplay, GRoot, width, height, GDepth);
  XSetForeground(GDisplay, GGc, pixel);
  XFillRectangle(GDisplay, w.Picture, GGc, 0, 0, width, height);

  XSetWindowAttributes a{};
  a.background_pixmap = w.Picture;
  a.border_pixel = 0;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | KeyPressMask | KeyReleaseMask | PropertyChangeMask;
  w.Id = XCreateWindow(GDisplay, GRoot, x, y, width, height, 0, GDepth, InputOutput, GVisual,
                       CWBackPixmap | CWBorderPixel | CWEventMask, &a);

  XClassHint cls{const_cast<char*>("qvtest"), const_cast<char*>("QvTest")};
  XSetClassHint(GDisplay, w.Id, &cls);
  XStoreName(GDisplay, w.Id, name.c_str());
  XChangeProperty(GDisplay, w.Id, AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  long pid = getpid();
  XChangeProperty(GDisplay, w.Id, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XTextProperty machine;
  char* hostPtr = host;
  if (XStringListToTextProperty(&hostPtr, 1, &machine)) {
    XSetWMClientMachine(GDisplay, w.Id, &machine);
    XFree(machine.value);
  }
  SetNormalHints(w.Id, x, y, width, height);
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XSetWMHints(GDisplay, w.Id, wmHints);
  XFree(wmHints);

  Window id = w.Id;
  GWindows[name] = w;
  if (!MapAndWait(GWindows[name])) return "error timeout waiting for " + name + " to be mapped";
  return "opened " + name + " " + std::to_string(id);
}

// Every pixel of the window's picture from APixelAt(x, y, wd, ht) (wd, ht: the last column and
// row, at least 1), as an RGB pixel value.
template <typename F>
void PaintPixels(TTestWin& w, F APixelAt) {
  XImage* img =
      XCreateImage(GDisplay, GVisual, GDepth, ZPixmap, 0, nullptr, w.Width, w.Height, 32, 0);
  img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * w.Height));
  int wd = w.Width > 1 ? w.Width - 1 : 1;
  int ht = w.Height > 1 ? w.Height - 1 : 1;
  for (int y = 0; y < w.Height; ++y)
    for (int x = 0; x < w.Width; ++x) XPutPixel(img, x, y, APixelAt(x, y, wd, ht));
  XPutImage(GDisplay, w.Picture, GGc, img, 0, 0, 0, 0, w.Width, w.Height);
  XDestroyImage(img);
  XClearWindow(GDisplay, w.Id);
}

void Gradient(TTestWin& w) {
  PaintPixels(w, [](int x, int y, int wd, int ht) {
    unsigned r = x * 255 / wd, g = y * 255 / ht;
    return PixelOf(r, g, 255 - (r + g) / 2);
  });
}

// A gradient with grain, as a photo is to an encoder: many colours, hardly a run.
void Photo(TTestWin& w, unsigned seed) {
  PaintPixels(w, [&seed](int x, int y, int wd, int ht) {
    seed = seed * 1103515245u + 12345u;
    int grain = static_cast<int>((seed >> 16) % 25) - 12;
    auto c = [&](int v) { return static_cast<unsigned>(std::clamp(v + grain, 0, 255)); };
    return PixelOf(c(x * 200 / wd + 20), c(y * 180 / ht + 40), c(160 - x * 80 / wd));
  });
}

void Resize(TTestWin& w, int width, int height) {
  Pixmap p = XCreatePixmap(GDisplay, GRoot, width, height, GDepth);
  XSetForeground(GDisplay, GGc, w.Base);
  XFillRectangle(GDisplay, p, GGc, 0, 0, width, height);
  XCopyArea(GDisplay, w.Picture, p, GGc, 0, 0, std::min(width, w.Width), std::min(height, w.Height),
            0, 0);
  XSetWindowBackgroundPixmap(GDisplay, w.Id, p);
  XFreePixmap(GDisplay, w.Picture);
  w.Picture = p;
  w.Width = width;
  w.Height = height;
  XResizeWindow(GDisplay, w.Id, width, height);
}

bool ClientSizeIs(Window id, int width, int height) {
  XWindowAttributes a;
  return GetAttributes(id, a) && a.width == width && a.height == height;
}

bool TopLevelAt(Window id, int x, int y) {
  XWindowAttributes a;
  return GetAttributes(TopLevelOf(id), a) && a.x == x && a.y == y;
}

void SendToRoot(Window about, Atom message, long l0, long l1, long l2) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = about;
  e.xclient.message_type = message;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  XSendEvent(GDisplay, GRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

std::string Frame(TTestWin& w) {
  Window top = TopLevelOf(w.Id);
  XWindowAttributes a;
  if (!GetAttributes(top, a)) return "error cannot read the frame of " + w.Name;
  int bw = a.border_width;
  return "frame " + w.Name + " " + std::to_string(top) + " " + std::to_string(a.x) + " " +
         std::to_string(a.y) + " " + std::to_string(a.width + 2 * bw) + " " +
         std::to_string(a.height + 2 * bw);
}

// Commands that name a window; w is that window.
std::string WindowCommand(const std::string& cmd, TTestWin& w, std::istringstream& in) {
  const Window id = w.Id;
  if (cmd == "fill") {
    int x, y, width, height;
    std::string colour;
    unsigned long pixel;
    if (!(in >> x >> y >> width >> height >> colour) || !ParseColour(colour, pixel))
      return "error usage: fill NAME X Y W H RRGGBB";
    FillPicture(w, x, y, width, height, pixel);
  } else if (cmd == "gradient") {
    Gradient(w);
  } else if (cmd == "photo") {
    unsigned seed = 1;
    in >> seed;
    Photo(w, seed);
  } else if (cmd == "text") {
    int x, y;
    std::string words;
    if (!(in >> x >> y)) return "error usage: text NAME X Y words";
    std::getline(in >> std::ws, words);
    XSetForeground(GDisplay, GGc, PixelOf(0, 0, 0));
    XDrawString(GDisplay, w.Picture, GGc, x, y, words.data(), static_cast<int>(words.size()));
    XClearWindow(GDisplay, id);
  } else if (cmd == "move") {
    int x, y;
    if (!(in >> x >> y)) return "error usage: move NAME X Y";
    XMoveWindow(GDisplay, id, x, y);
    if (!WaitUntil([&] { return TopLevelAt(id, x, y); })) return "error timeout moving " + w.Name;
  } else if (cmd == "resize") {
    int width, height;
    if (!(in >> width >> height) || width <= 0 || height <= 0)
      return "error usage: resize NAME W H";
    Resize(w, width, height);
    if (!WaitUntil([&] { return ClientSizeIs(id, width, height); }))
      return "error timeout resizing " + w.Name;
  } else if (cmd == "raise" || cmd == "lower") {
    bool up = cmd == "raise";
    // A window manager takes restacking from a pager's request; a client's own raise it may
    // refuse.
    if (WindowManagerRuns())
      SendToRoot(id, AtomOf("_NET_RESTACK_WINDOW"), 2, 0, up ? Above : Below);
    else
      up ? XRaiseWindow(GDisplay, id) : XLowerWindow(GDisplay, id);
    if (!WaitUntil([&] {
          auto stack = ViewableStack();
          Window top = TopLevelOf(id);
          return !stack.empty() && (up ? stack.back() : stack.front()) == top;
        }))
      return "error timeout restacking " + w.Name;
  } else if (cmd == "unmap") {
    XWithdrawWindow(GDisplay, id, GScreen);
    if (!WaitUntil([&] { return !IsShown(TopLevelOf(id)); }))
      return "error timeout unmapping " + w.Name;
  } else if (cmd == "map") {
    if (!(w.Mapped && IsShown(TopLevelOf(id))) && !MapAndWait(w))
      return "error timeout mapping " + w.Name;
  } else if (cmd == "iconify") {
    if (WindowManagerRuns()) {
      XIconifyWindow(GDisplay, id, GScreen);
    } else {
      // Without a window manager, do what one would: mark the window iconic and unmap it.
      long state[2] = {IconicState, 0};
      XChangeProperty(GDisplay, id, AtomOf("WM_STATE"), AtomOf("WM_STATE"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(state), 2);
      XUnmapWindow(GDisplay, id);
    }
    if (!WaitUntil([&] { return WmState(id) == IconicState && !IsShown(TopLevelOf(id)); }))
      return "error timeout iconifying " + w.Name;
  } else if (cmd == "close") {
    Window top = TopLevelOf(id);
    XDestroyWindow(GDisplay, id);
    XFreePixmap(GDisplay, w.Picture);
    std::string name = w.Name;
    bool ok = WaitUntil([&] { return w.Destroyed && (top == id || !IsShown(top)); });
    GWindows.erase(name);
    if (!ok) return "error timeout closing " + name;
  } else if (cmd == "focus") {
    if (WindowManagerRuns()) {
      SendToRoot(id, AtomOf("_NET_ACTIVE_WINDOW"), 2, CurrentTime, 0);
      if (!WaitUntil([&] { return ActiveWindow() == id; }))
        return "error timeout focusing " + w.Name;
    } else {
      XSetInputFocus(GDisplay, id, RevertToPointerRoot, CurrentTime);
      if (!WaitUntil([&] {
            Window f;
            int revert;
            XGetInputFocus(GDisplay, &f, &revert);
            return f == id;
          }))
        return "error timeout focusing " + w.Name;
    }
  } else if (cmd == "frame") {
    return Frame(w);
  } else if (cmd == "desktoptype") {
    // A file manager's desktop: the window that draws the background.
    Atom type = AtomOf("_NET_WM_WINDOW_TYPE_DESKTOP");
    XChangeProperty(GDisplay, id, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
  } else {
    return "error unknown command: " + cmd;
  }
  XSync(GDisplay, False);
  return "done";
}

std::string Command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  if (!(in >> cmd)) return "error empty command";
  if (cmd == "open") return Open(in);
  static const char* const named[] = {"fill",    "gradient", "photo", "text",  "move",
                                      "resize",  "raise",    "lower", "unmap", "map",
                                      "iconify", "close",    "focus", "frame", "desktoptype"};
  bool known = false;
  for (const char* n : named) known = known || cmd == n;
  if (!known) return "error unknown command: " + cmd;
  std::string name;
  if (!(in >> name)) return "error missing window name";
  auto it = GWindows.find(name);
  if (it == GWindows.end()) return "error unknown window: " + name;
  return WindowCommand(cmd, it->second, in);
}

}  // namespace

int main() {
  GDisplay = XOpenDisplay(nullptr);
  if (!GDisplay) {
    std::fprintf(stderr, "qv-test-window: cannot open display\n");
    return 1;
  }
  XSetErrorHandler(OnXError);
  GScreen = DefaultScreen(GDisplay);
  GRoot = RootWindow(GDisplay, GScreen);
  GVisual = DefaultVisual(GDisplay, GScreen);
  GDepth = DefaultDepth(GDisplay, GScreen);
  GGc = XCreateGC(GDisplay, GRoot, 0, nullptr);
  XSetGraphicsExposures(GDisplay, GGc, False);

  std::string pending;
  char buf[4096];
  for (;;) {
    Pump();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(GDisplay), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) {
      XEventsQueued(GDisplay, QueuedAfterReading);
      Pump();
    }
    if (!fds[0].revents) continue;
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream first(line);
      std::string cmd;
      first >> cmd;
      if (cmd == "quit") {
        XCloseDisplay(GDisplay);
        return 0;
      }
      Say(Command(line));
    }
  }
  XCloseDisplay(GDisplay);
  return 0;
}
