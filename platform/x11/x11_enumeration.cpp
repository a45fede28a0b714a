// The enumeration of the top-level windows. Under a window manager that lists the clients it
// manages (_NET_CLIENT_LIST) it costs two round trips whatever the number of windows: the
// root's children and that list first, then every window's attributes together with what
// is needed of every client (its parent, state, class and process) before it is known which
// top-level holds it. Clients the list does not name are searched for below their frames.

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

namespace {

constexpr int kClientSearchDepth = 3;  // frame levels a window manager may put around a client
constexpr uint32_t kMaxListedClients = 1 << 16;
constexpr size_t kMaxClassName = 254;

// The class part of WM_CLASS ("instance\0class\0"). Many X clients set no WM_CLASS; their
// windows still are ordinary windows and get a name of their own, because the capture
// engine's class filter never mirrors a window whose class name is empty.
std::string ClassOf(const xcb_get_property_reply_t* AReply) {
  static const std::string kNoClass = "(no WM_CLASS)";
  std::string raw = PropertyBytes(AReply);
  size_t first = raw.find('\0');
  if (first == std::string::npos) return kNoClass;
  std::string cls = raw.substr(first + 1);
  cls = cls.substr(0, cls.find('\0'));
  if (cls.empty()) return kNoClass;
  if (cls.size() > kMaxClassName) cls.resize(kMaxClassName);
  return cls;
}

// What the list says of a client: asked of every window that may turn out to be one, in the
// batch of the question that tells, and read only for those that are. The rest is
// discarded, so that xcb keeps no replies nobody waits for.
class TClientDetails {
 public:
  struct TDetails {
    bool Hidden = false;   // _NET_WM_STATE_HIDDEN
    bool Desktop = false;  // _NET_WM_WINDOW_TYPE_DESKTOP: draws the desktop's background
    std::string ClassName;
    uint32_t Pid = 0;
  };

  // AWatched: the windows whose property changes are reported to us already.
  TClientDetails(xcb_connection_t* AConnection, const TX11Atoms& AAtoms, bool AHasXRes,
                 const std::unordered_map<uint32_t, uint32_t>& AWatched)
      : FConnection(AConnection), FAtoms(AAtoms), FHasXRes(AHasXRes), FWatched(AWatched) {}
  TClientDetails(const TClientDetails&) = delete;
  TClientDetails& operator=(const TClientDetails&) = delete;
  ~TClientDetails() {
    for (auto& [window, asked] : FAsked)
      if (!asked.Taken) Discard(asked);
  }

  void Ask(xcb_window_t AWindow) {
    if (FAsked.count(AWindow)) return;
    TAsked& a = FAsked[AWindow];
    // Watched before its properties are read: a change the answers miss is reported, even
    // one made before the enumeration ends. Selected after the reads, a change made in
    // between, or before the server got to the selection, would go unnoticed.
    if (!FWatched.count(AWindow)) {
      const uint32_t propertyMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(FConnection, AWindow, XCB_CW_EVENT_MASK, &propertyMask);
    }
    a.NetState = RequestProperty(FConnection, AWindow, FAtoms.NetWmState, 64);
    a.Class = RequestProperty(FConnection, AWindow, XCB_ATOM_WM_CLASS, 128);
    a.Pid = RequestProperty(FConnection, AWindow, FAtoms.NetWmPid, 1);
    a.Type = RequestProperty(FConnection, AWindow, FAtoms.NetWmWindowType, 16);
    // For a client that sets no _NET_WM_PID: one more request instead of one more round trip.
    if (FHasXRes) {
      const xcb_res_client_id_spec_t wanted{AWindow, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      a.Owner = xcb_res_query_client_ids(FConnection, 1, &wanted);
    }
  }

  // Waits for the answers asked for AWindow (asking first if that was not done yet).
  const TDetails& Take(xcb_window_t AWindow) {
    Ask(AWindow);
    TAsked& a = FAsked[AWindow];
    if (a.Taken) return a.Result;
    a.Taken = true;
    auto netState = QV_XCB_REPLY(FConnection, get_property, a.NetState);
    auto cls = QV_XCB_REPLY(FConnection, get_property, a.Class);
    auto pid = QV_XCB_REPLY(FConnection, get_property, a.Pid);
    auto type = QV_XCB_REPLY(FConnection, get_property, a.Type);
    a.Result.Desktop = HasAtom(type.get(), FAtoms.NetWmWindowTypeDesktop);
    a.Result.Hidden = HasAtom(netState.get(), FAtoms.NetWmStateHidden);
    a.Result.ClassName = ClassOf(cls.get());
    a.Result.Pid = PropertyValue32(pid.get());
    if (!FHasXRes) return a.Result;
    if (a.Result.Pid) {
      xcb_discard_reply(FConnection, a.Owner.sequence);
      return a.Result;
    }
    if (auto r = QV_XCB_REPLY(FConnection, res_query_client_ids, a.Owner))
      for (auto id = xcb_res_query_client_ids_ids_iterator(r.get()); id.rem;
           xcb_res_client_id_value_next(&id))
        // Only the process ID was asked for, so each value that comes back is one.
        if (xcb_res_client_id_value_value_length(id.data) == 1)
          a.Result.Pid = *xcb_res_client_id_value_value(id.data);
    return a.Result;
  }

 private:
  struct TAsked {
    xcb_get_property_cookie_t NetState{}, Class{}, Pid{}, Type{};
    xcb_res_query_client_ids_cookie_t Owner{};
    bool Taken = false;
    TDetails Result;
  };

  void Discard(const TAsked& AAsked) {
    xcb_discard_reply(FConnection, AAsked.NetState.sequence);
    xcb_discard_reply(FConnection, AAsked.Class.sequence);
    xcb_discard_reply(FConnection, AAsked.Pid.sequence);
    xcb_discard_reply(FConnection, AAsked.Type.sequence);
    if (FHasXRes) xcb_discard_reply(FConnection, AAsked.Owner.sequence);
  }

  xcb_connection_t* FConnection;
  const TX11Atoms& FAtoms;
  bool FHasXRes;
  const std::unordered_map<uint32_t, uint32_t>& FWatched;
  std::unordered_map<xcb_window_t, TAsked> FAsked;
};

}  // namespace

struct TX11Desktop::TCandidate {
  TTopWindow Info;
  xcb_window_t Client = 0;
  uint32_t WmState = 0;
  bool Desktop = false;
};

std::vector<TTopWindow> TX11Desktop::EnumTopWindows() {
  // The root's children in stacking order and the managed clients, in one round trip whose
  // answers also bring in every event the server sent before them.
  const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(FConnection, FRoot);
  const xcb_get_property_cookie_t listedCookie =
      RequestProperty(FConnection, FRoot, FAtoms->NetClientList, kMaxListedClients);
  auto tree = QV_XCB_REPLY(FConnection, query_tree, treeCookie);
  auto listed = QV_XCB_REPLY(FConnection, get_property, listedCookie);
  FSnapshotSequence = treeCookie.sequence;
  FChangedSinceSnapshot = false;
  ProcessEvents();
  if (FListCurrent) {
    BeginPass();
    return FLastList;
  }
  std::vector<TTopWindow> out;
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  std::unordered_set<xcb_window_t> tops(kids, kids + n);
  std::vector<xcb_window_t> clients;
  const bool managerLists = listed && listed->type == XCB_ATOM_WINDOW;
  if (managerLists) {
    std::unordered_set<xcb_window_t> seen;
    for (xcb_window_t c : PropertyValues32(listed.get()))
      if (c && !tops.count(c) && seen.insert(c).second) clients.push_back(c);
  }

  TClientDetails details(FConnection, *FAtoms, FHasXRes, FWatchedClients);
  // A frame keeps its client: without a list of clients, the client found last time is
  // asked along with the frame, and when it still carries WM_STATE no search is needed.
  struct TTopRequests {
    xcb_get_window_attributes_cookie_t Attributes;
    xcb_get_geometry_cookie_t Geometry;
    xcb_get_property_cookie_t State;
    xcb_window_t Known = 0;
    xcb_get_property_cookie_t KnownState{};
  };
  std::vector<TTopRequests> requests(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    requests[i] = {xcb_get_window_attributes(FConnection, kids[i]),
                   xcb_get_geometry(FConnection, kids[i]),
                   RequestProperty(FConnection, kids[i], FAtoms->WmState, 2)};
    details.Ask(kids[i]);  // for a top-level that is its own client
    if (auto known = FKnown.find(kids[i]); clients.empty() && known != FKnown.end() &&
                                           known->second.Client &&
                                           known->second.Client != kids[i]) {
      requests[i].Known = known->second.Client;
      requests[i].KnownState = RequestProperty(FConnection, requests[i].Known, FAtoms->WmState, 2);
      details.Ask(requests[i].Known);
    }
  }
  struct TClientRequests {
    xcb_query_tree_cookie_t Tree;  // for the parent
    xcb_get_property_cookie_t State;
  };
  std::vector<TClientRequests> clientRequests;
  for (xcb_window_t c : clients) {
    clientRequests.push_back(
        {xcb_query_tree(FConnection, c), RequestProperty(FConnection, c, FAtoms->WmState, 2)});
    details.Ask(c);
  }

  std::vector<TCandidate> windows;  // top of the stack first
  std::unordered_map<xcb_window_t, size_t> indexOf;
  for (int i = n - 1; i >= 0; --i) {
    auto a = QV_XCB_REPLY(FConnection, get_window_attributes, requests[i].Attributes);
    auto g = QV_XCB_REPLY(FConnection, get_geometry, requests[i].Geometry);
    auto s = QV_XCB_REPLY(FConnection, get_property, requests[i].State);
    TXcbPtr<xcb_get_property_reply_t> knownState;
    if (requests[i].Known)
      knownState = QV_XCB_REPLY(FConnection, get_property, requests[i].KnownState);
    // Gone meanwhile, or input only: neither mirrored nor covering anything.
    if (!a || !g || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    TCandidate c;
    c.Info.Handle = kids[i];
    c.Info.Visible = a->map_state == XCB_MAP_STATE_VIEWABLE;
    const int32_t bw2 = 2 * g->border_width;
    c.Info.Rect = {g->x, g->y, g->x + g->width + bw2, g->y + g->height + bw2};
    if (PropertyExists(s.get())) {
      c.Client = kids[i];
      c.WmState = PropertyValue32(s.get());
    } else if (PropertyExists(knownState.get())) {
      c.Client = requests[i].Known;
      c.WmState = PropertyValue32(knownState.get());
    }
    indexOf[kids[i]] = windows.size();
    windows.push_back(std::move(c));
  }

  // A listed client belongs to the top-level it lies in: climb from its parent up to the
  // depth a frame may have.
  struct TClimb {
    xcb_window_t Client;
    uint32_t WmState;
    xcb_window_t At;
  };
  std::vector<TClimb> climbing;
  for (size_t k = 0; k < clients.size(); ++k) {
    auto t = QV_XCB_REPLY(FConnection, query_tree, clientRequests[k].Tree);
    auto s = QV_XCB_REPLY(FConnection, get_property, clientRequests[k].State);
    // Gone meanwhile, or not (yet) managed.
    if (t && PropertyExists(s.get()))
      climbing.push_back({clients[k], PropertyValue32(s.get()), t->parent});
  }
  for (int level = 1; !climbing.empty(); ++level) {
    std::vector<TClimb> higher;
    std::vector<xcb_query_tree_cookie_t> parents;
    for (const TClimb& c : climbing) {
      if (auto it = indexOf.find(c.At); it != indexOf.end()) {
        TCandidate& w = windows[it->second];
        if (!w.Client) {
          w.Client = c.Client;
          w.WmState = c.WmState;
        }
      } else if (c.At && c.At != FRoot && level < kClientSearchDepth) {
        higher.push_back(c);
        parents.push_back(xcb_query_tree(FConnection, c.At));
      }
    }
    for (size_t k = 0; k < higher.size(); ++k) {
      auto t = QV_XCB_REPLY(FConnection, query_tree, parents[k]);
      higher[k].At = t ? t->parent : 0;
    }
    climbing = std::move(higher);
  }

  SearchClients(windows, managerLists);

  // The window manager's hidden state of every window; class and process of those on show.
  // Every client's state changes are reported to us from before its details were read.
  std::unordered_map<uint32_t, uint32_t> watched;
  for (TCandidate& w : windows) {
    if (!w.Client) w.Client = w.Info.Handle;
    watched[w.Client] = w.Info.Handle;
    const TClientDetails::TDetails& d = details.Take(w.Client);
    w.Info.Iconic = d.Hidden || w.WmState == kIconicState;
    w.Desktop = d.Desktop;
    if (w.Info.Visible) {
      w.Info.ClassName = d.ClassName;
      w.Info.Pid = d.Pid;
    }
  }
  FWatchedClients = std::move(watched);

  FKnown.clear();
  BeginPass();
  FPassWindows.clear();
  const TRect screen{0, 0, FScreenWidth, FScreenHeight};
  bool backgroundListed = false;
  for (const TCandidate& w : windows)
    if (w.Desktop && w.Info.Visible && !w.Info.Iconic &&
        IntersectRect(w.Info.Rect, screen) == screen)
      backgroundListed = true;
  // The root draws the background under every window: without a desktop window that covers
  // the screen it is the bottom-most window, so the bare desktop is seen and reached.
  if (!backgroundListed) windows.push_back(RootCandidate());
  for (TCandidate& w : windows) {
    FKnown[w.Info.Handle] = {w.Client, w.Info.Visible, w.Info.Iconic};
    const TRect shown = IntersectRect(w.Info.Rect, screen);
    if (w.Info.Visible && !w.Info.Iconic && !shown.IsEmpty())
      FPassWindows.emplace_back(w.Info.Handle, shown);
    out.push_back(std::move(w.Info));
  }
  FLastList = out;
  FListCurrent = !FChangedSinceSnapshot;
  return out;
}

TX11Desktop::TCandidate TX11Desktop::RootCandidate() const {
  TCandidate root;
  root.Info.Handle = FRoot;
  root.Info.Visible = true;
  root.Info.Rect = {0, 0, FScreenWidth, FScreenHeight};
  root.Info.ClassName = kRootClassName;
  root.Client = FRoot;
  return root;
}

void TX11Desktop::BeginPass() {
  FPreviousPassCopies = FCopied.size();
  FPreviousPassWindows = FPassWindows.size();
  FCopied.clear();
  FReadViewable.clear();
  FReadValid = false;
}

void TX11Desktop::SearchClients(std::vector<TCandidate>& AWindows, bool AManagerLists) {
  // The client window is the one below the frame that carries WM_STATE; search the levels
  // below the frames breadth first, all windows of a level in one round trip. A top-level
  // searched in vain before is not searched again. Where the window manager lists the
  // clients it manages (minimised ones too), only a top-level on show may hold one it has
  // not listed yet; the others are the manager's own windows.
  std::unordered_set<uint32_t> clientless;
  std::vector<std::pair<size_t, xcb_window_t>> frontier;
  for (size_t i = 0; i < AWindows.size(); ++i) {
    if (AWindows[i].Client || (AManagerLists && !AWindows[i].Info.Visible)) continue;
    if (FClientless.count(AWindows[i].Info.Handle))
      clientless.insert(AWindows[i].Info.Handle);
    else
      frontier.emplace_back(i, AWindows[i].Info.Handle);
  }
  std::vector<size_t> searched;
  for (const auto& f : frontier) searched.push_back(f.first);
  for (int depth = 0; depth < kClientSearchDepth && !frontier.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const auto& f : frontier) trees.push_back(xcb_query_tree(FConnection, f.second));
    struct TChild {
      size_t Candidate;
      xcb_window_t Window;
      xcb_get_property_cookie_t State;
    };
    std::vector<TChild> children;
    for (size_t k = 0; k < trees.size(); ++k) {
      auto t = QV_XCB_REPLY(FConnection, query_tree, trees[k]);
      if (!t) continue;
      const xcb_window_t* c = xcb_query_tree_children(t.get());
      for (int j = xcb_query_tree_children_length(t.get()) - 1; j >= 0; --j)
        children.push_back(
            {frontier[k].first, c[j], RequestProperty(FConnection, c[j], FAtoms->WmState, 2)});
    }
    std::vector<std::pair<size_t, xcb_window_t>> next;
    for (const TChild& c : children) {
      auto s = QV_XCB_REPLY(FConnection, get_property, c.State);
      TCandidate& w = AWindows[c.Candidate];
      if (w.Client) continue;
      if (PropertyExists(s.get())) {
        w.Client = c.Window;
        w.WmState = PropertyValue32(s.get());
      } else {
        next.emplace_back(c.Candidate, c.Window);
      }
    }
    frontier.clear();
    for (const auto& e : next)
      if (!AWindows[e.first].Client) frontier.push_back(e);
  }
  for (size_t i : searched)
    if (!AWindows[i].Client) clientless.insert(AWindows[i].Info.Handle);
  FClientless = std::move(clientless);
}

}  // namespace qv
