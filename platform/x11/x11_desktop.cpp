#include "platform/x11/x11_desktop.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_cursor_source.h"
#include "platform/x11/x11_damage.h"
#include "platform/x11/x11_io_error.h"
#include "platform/x11/x11_screen_reader.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

namespace {

TRect UnionRect(const TRect& A, const TRect& B) {
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

TRect Offset(const TRect& ARect, int32_t ADx, int32_t ADy) {
  return {ARect.Left + ADx, ARect.Top + ADy, ARect.Right + ADx, ARect.Bottom + ADy};
}

}  // namespace

TX11Desktop::TX11Desktop(const char* ADisplayName)
    : FDisplay(OpenX11Display(ADisplayName)), FAtoms(std::make_unique<TX11Atoms>()) {
  FConnection = XGetXCBConnection(FDisplay.get());
  // The events that keep the window states current, and the errors of requests on windows
  // that vanished, are read through xcb: Xlib's error handler never sees them.
  XSetEventQueueOwner(FDisplay.get(), XCBOwnsEventQueue);
  const xcb_setup_t* setup = xcb_get_setup(FConnection);
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = DefaultScreen(FDisplay.get()); i > 0 && it.rem; --i) xcb_screen_next(&it);
  const xcb_screen_t* screen = it.data;
  FRoot = screen->root;
  FScreenWidth = screen->width_in_pixels;
  FScreenHeight = screen->height_in_pixels;

  const std::pair<xcb_atom_t*, const char*> names[] = {
      {&FAtoms->WmState, "WM_STATE"},
      {&FAtoms->NetWmPid, "_NET_WM_PID"},
      {&FAtoms->NetWmState, "_NET_WM_STATE"},
      {&FAtoms->NetWmStateHidden, "_NET_WM_STATE_HIDDEN"},
      {&FAtoms->NetActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&FAtoms->NetSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&FAtoms->NetClientList, "_NET_CLIENT_LIST"},
      {&FAtoms->NetWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&FAtoms->NetWmWindowTypeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP"}};
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const auto& [atom, name] : names)
    cookies.push_back(xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(strlen(name)), name));
  for (size_t i = 0; i < cookies.size(); ++i)
    if (auto r = QV_XCB_REPLY(FConnection, intern_atom, cookies[i])) *names[i].first = r->atom;

  const xcb_query_extension_reply_t* res = xcb_get_extension_data(FConnection, &xcb_res_id);
  if (res && res->present) {
    auto v = QV_XCB_REPLY(FConnection, res_query_version, xcb_res_query_version(FConnection, 1, 2));
    FHasXRes = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  FReader = std::make_unique<TX11ScreenReader>(FConnection, setup, screen);
  FDamage = TX11DamageTracker::Open(ADisplayName);
  FCursor = TX11CursorSource::Open(ADisplayName);
  // Property changes: the window manager's list of the clients it manages, and its active
  // window.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                        XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(FConnection);
}

TX11Desktop::~TX11Desktop() = default;

IDamageSource* TX11Desktop::DamageSource() {
  return FDamage.get();
}

ICursorSource* TX11Desktop::CursorSource() {
  return FCursor.get();
}

bool TX11Desktop::UsesSharedMemory() const {
  return FReader->UsesSharedMemory();
}

bool TX11Desktop::ConnectionLost() const {
  return DisplayConnectionLost(FDisplay.get());
}

bool TX11Desktop::ChangesWindowList(uint8_t AType, uint32_t AAtom) const {
  switch (AType) {
    case 0:  // an error: a window vanished under a request
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
      return true;
    case XCB_PROPERTY_NOTIFY:
      return AAtom == FAtoms->WmState || AAtom == FAtoms->NetWmState || AAtom == FAtoms->NetWmPid ||
             AAtom == XCB_ATOM_WM_CLASS || AAtom == FAtoms->NetClientList ||
             AAtom == FAtoms->NetWmWindowType;
    default:
      return false;
  }
}

void TX11Desktop::ProcessEvents() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection)) {
    TXcbPtr<xcb_generic_event_t> owned(e);
    const uint8_t type = e->response_type & 0x7f;
    if (ChangesWindowList(type, type == XCB_PROPERTY_NOTIFY
                                    ? reinterpret_cast<xcb_property_notify_event_t*>(e)->atom
                                    : uint32_t{XCB_ATOM_NONE})) {
      FListCurrent = false;
      FForegroundCurrent = false;
      // Sent once the server had answered the enumeration's first question: what it tells
      // of is not in that enumeration's answers.
      if (static_cast<int32_t>(e->full_sequence - FSnapshotSequence) >= 0)
        FChangedSinceSnapshot = true;
    }
    switch (e->response_type & 0x7f) {
      case XCB_MAP_NOTIFY: {
        auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (auto it = FKnown.find(m->window); m->event == FRoot && it != FKnown.end())
          it->second.Viewable = true;
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        auto* u = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
        if (auto it = FKnown.find(u->window); u->event == FRoot && it != FKnown.end())
          it->second.Viewable = false;
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
        if (d->event == FRoot) {
          FKnown.erase(d->window);
          FClientless.erase(d->window);
        }
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
        if (r->event == FRoot && r->parent != FRoot) FKnown.erase(r->window);
        // A window manager framing a window: the frame has a client now.
        FClientless.erase(r->parent);
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (p->window == FRoot &&
            (p->atom == FAtoms->NetActiveWindow || p->atom == FAtoms->NetSupportingWmCheck))
          FForegroundCurrent = false;
        if (p->atom != FAtoms->WmState && p->atom != FAtoms->NetWmState) break;
        if (auto it = FWatchedClients.find(p->window); it != FWatchedClients.end())
          if (auto known = FKnown.find(it->second); known != FKnown.end())
            known->second.Current = false;
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (c->window == FRoot) {
          FScreenWidth = c->width;
          FScreenHeight = c->height;
        }
        break;
      }
      default:  // errors of requests on windows that vanished meanwhile, and the rest
        break;
    }
  }
}

TWindowState TX11Desktop::GetWindowState(TWindowId h) {
  ProcessEvents();
  auto it = FKnown.find(h);
  if (it == FKnown.end()) return AskWindowState(h, h);
  TKnownWindow& known = it->second;
  if (!known.Current) {
    TWindowState asked = AskWindowState(h, known.Client);
    if (!asked.Exists) {
      FKnown.erase(it);
      return asked;
    }
    known = {known.Client, asked.Visible, asked.Iconic, true};
  }
  return {true, known.Viewable, known.Iconic};
}

TWindowState TX11Desktop::AskWindowState(TWindowId h, uint32_t AClient) {
  const xcb_window_t client = AClient;
  auto attributes = xcb_get_window_attributes(FConnection, h);
  auto wmState = RequestProperty(FConnection, client, FAtoms->WmState, 2);
  auto netState = RequestProperty(FConnection, client, FAtoms->NetWmState, 64);
  auto a = QV_XCB_REPLY(FConnection, get_window_attributes, attributes);
  auto s = QV_XCB_REPLY(FConnection, get_property, wmState);
  auto ns = QV_XCB_REPLY(FConnection, get_property, netState);
  TWindowState state;
  if (!a) return state;
  state.Exists = true;
  state.Visible =
      a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  state.Iconic = (PropertyExists(s.get()) && PropertyValue32(s.get()) == kIconicState) ||
                 HasAtom(ns.get(), FAtoms->NetWmStateHidden);
  return state;
}

TWindowId TX11Desktop::TopLevelOf(uint32_t AWindow) {
  // A client the current list knows needs no questions.
  if (auto it = FWatchedClients.find(AWindow); FListCurrent && it != FWatchedClients.end())
    return it->second;
  for (int level = 0; level < 64 && AWindow && AWindow != FRoot; ++level) {
    auto t = QV_XCB_REPLY(FConnection, query_tree, xcb_query_tree(FConnection, AWindow));
    if (!t) return 0;
    if (t->parent == FRoot) return AWindow;
    AWindow = t->parent;
  }
  return 0;
}

TWindowId TX11Desktop::GetForegroundWindow() {
  ProcessEvents();
  if (FForegroundCurrent) return FForeground;
  auto checkCookie = RequestProperty(FConnection, FRoot, FAtoms->NetSupportingWmCheck, 1);
  auto activeCookie = RequestProperty(FConnection, FRoot, FAtoms->NetActiveWindow, 1);
  auto focusCookie = xcb_get_input_focus(FConnection);
  auto check = QV_XCB_REPLY(FConnection, get_property, checkCookie);
  auto active = QV_XCB_REPLY(FConnection, get_property, activeCookie);
  auto focus = QV_XCB_REPLY(FConnection, get_input_focus, focusCookie);

  // A window manager's word counts only while its check window really exists (it names
  // itself); a manager that died leaves a stale property behind.
  if (const uint32_t wm = PropertyValue32(check.get())) {
    auto own = QV_XCB_REPLY(FConnection, get_property,
                            RequestProperty(FConnection, wm, FAtoms->NetSupportingWmCheck, 1));
    if (PropertyValue32(own.get()) == wm)
      if (const uint32_t a = PropertyValue32(active.get()))
        if (TWindowId top = TopLevelOf(a)) {
          // It holds until the manager names another active window or the windows change
          // (the check window's end among them).
          FForeground = top;
          FForegroundCurrent = true;
          return top;
        }
  }
  if (!focus || focus->focus == XCB_NONE) return 0;
  if (focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != FRoot)
    return TopLevelOf(focus->focus);
  auto pointer = QV_XCB_REPLY(FConnection, query_pointer, xcb_query_pointer(FConnection, FRoot));
  return pointer ? pointer->child : 0;
}

TRect TX11Desktop::GetVirtualScreen() {
  // The root's ConfigureNotify reports every change of the screen's size.
  ProcessEvents();
  return {0, 0, FScreenWidth, FScreenHeight};
}

bool TX11Desktop::ReadFor(TWindowId h, const TRect& AArea) {
  const bool again = FCopied.count(h) > 0;
  if (FReadValid && !again && FReadViewable.count(h) && IntersectRect(FReadArea, AArea) == AArea)
    return true;
  std::vector<TWindowId> served{h};
  TRect area = AArea;
  const bool wholePasses =
      FPreviousPassCopies > 1 && 2 * FPreviousPassCopies >= FPreviousPassWindows;
  if (!FCopied.empty() && !again && wholePasses) {
    // A later window of this pass: read the rest of the pass along with it.
    for (const auto& [w, r] : FPassWindows) {
      if (FCopied.count(w) || w == h) continue;
      served.push_back(w);
      area = area.IsEmpty() ? r : UnionRect(area, r);
    }
  }
  if (again) FCopied.clear();
  std::vector<xcb_get_window_attributes_cookie_t> states;
  for (TWindowId w : served) states.push_back(xcb_get_window_attributes(FConnection, w));
  bool read = true;
  if (!area.IsEmpty()) {
    FReader->Start(area);
    read = FReader->Finish();
  }
  FReadViewable.clear();
  for (size_t i = 0; i < served.size(); ++i) {
    auto a = QV_XCB_REPLY(FConnection, get_window_attributes, states[i]);
    FReadViewable[served[i]] = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  FReadArea = area;
  FReadValid = read;
  return read;
}

bool TX11Desktop::CopyWindow(TWindowId h, const TRect& screenRect, TBitmap& dest,
                             const TRegion& clip) {
  if (dest.PixelFormat() != TPixelFormat::pf32bit) return false;
  // Only what the clip lets through is read, and only the part on the screen: the server
  // refuses reads that leave it.
  const TRect inDest = IntersectRect(clip.Extents(), {0, 0, dest.Width(), dest.Height()});
  const TRect onScreen = IntersectRect(screenRect, {0, 0, FScreenWidth, FScreenHeight});
  const TRect area = IntersectRect(Offset(inDest, screenRect.Left, screenRect.Top), onScreen);

  if (!ReadFor(h, area)) return false;
  auto state = FReadViewable.find(h);
  if (state == FReadViewable.end() || !state->second) return false;
  FCopied.insert(h);
  if (area.IsEmpty()) return true;
  for (const TRect& r : clip.Rects()) {
    const TRect part = IntersectRect(Offset(r, screenRect.Left, screenRect.Top), area);
    if (part.IsEmpty()) continue;
    FReader->CopyTo(part, dest, part.Left - screenRect.Left, part.Top - screenRect.Top);
  }
  return true;
}

}  // namespace qv
