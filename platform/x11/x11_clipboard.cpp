#include "platform/x11/x11_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/x11/x11_selection_owner.h"
#include "platform/x11/x11_selection_reader.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xcb_reply.h"

namespace qv {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* AConn, const char* AName) {
  auto reply =
      QV_XCB_REPLY(AConn, intern_atom,
                   xcb_intern_atom(AConn, 0, static_cast<uint16_t>(std::strlen(AName)), AName));
  return reply ? reply->atom : XCB_NONE;
}

}  // namespace

// Everything the clipboard's thread owns.
class TX11Clipboard::TLoop {
 public:
  TLoop(const char* ADisplayName, TX11Clipboard& AOwner)
      : FOwner(AOwner),
        FReader(FContext, [this](TClipboardText t) { FOwner.Deliver(std::move(t)); }),
        FSelection(FContext) {
    TXcbScreenConnection screen = ConnectXcbScreen(ADisplayName);
    if (!screen.Connection) throw EPlatformError("Cannot open the X display for the clipboard");
    FConnection = std::move(screen.Connection);
    xcb_connection_t* c = FConnection.get();
    FContext.Connection = c;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    auto version = ext && ext->present
                       ? QV_XCB_REPLY(c, xfixes_query_version, xcb_xfixes_query_version(c, 5, 0))
                       : nullptr;
    if (!version) throw EPlatformError("The X server lacks the XFIXES extension");
    FFirstEvent = ext->first_event;
    TX11SelectionAtoms& a = FContext.Atoms;
    a.Clipboard = InternAtom(c, "CLIPBOARD");
    a.Targets = InternAtom(c, "TARGETS");
    a.Timestamp = InternAtom(c, "TIMESTAMP");
    a.Utf8String = InternAtom(c, "UTF8_STRING");
    a.Text = InternAtom(c, "TEXT");
    a.Incr = InternAtom(c, "INCR");
    a.ReadInto = InternAtom(c, "_QV_CLIPBOARD_TEXT");
    a.TimeProbe = InternAtom(c, "_QV_CLIPBOARD_TIME");
    // Input only and never mapped: nothing to see, nothing that covers a window.
    FContext.Window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, FContext.Window, screen.Root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_xfixes_select_selection_input(c, FContext.Window, a.Clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // The round trip makes sure the window exists before anyone can ask it for anything.
    auto focus = QV_XCB_REPLY(c, get_input_focus, xcb_get_input_focus(c));
    if (!focus || xcb_connection_has_error(c))
      throw EPlatformError("The X server refused the clipboard's window");
  }

  int Descriptor() const { return xcb_get_file_descriptor(FContext.Connection); }
  bool Lost() const { return xcb_connection_has_error(FContext.Connection) != 0; }

  // A server time for an offer: the time of a property change on the own window.
  void AskTime(TOffer AOffer) {
    FWaitingForTime.push_back(std::move(AOffer));
    xcb_change_property(FContext.Connection, XCB_PROP_MODE_APPEND, FContext.Window,
                        FContext.Atoms.TimeProbe, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(FContext.Connection);
  }

  // Offers that can never be carried out now.
  std::deque<TOffer> TakeWaiting() { return std::exchange(FWaitingForTime, {}); }

  void HandleEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(FContext.Connection)) {
      TXcbPtr<xcb_generic_event_t> owned(e);
      Dispatch(*e);
    }
    const auto now = TSelectionClock::now();
    FReader.CheckDeadline(now);
    FSelection.CheckDeadline(now);
  }

  // Milliseconds until the next deadline, -1 for none.
  int PollTimeout() const {
    std::optional<TSelectionClock::time_point> next = FReader.Deadline();
    if (auto d = FSelection.Deadline(); d && (!next || *d < *next)) next = d;
    if (!next) return -1;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - TSelectionClock::now())
            .count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
  }

 private:
  void Dispatch(const xcb_generic_event_t& AEvent) {
    const uint8_t type = AEvent.response_type & 0x7f;
    if (type == FFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
      const auto& e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(AEvent);
      // The program's own taking of the clipboard is no new text of the desktop.
      // Nobody asking for the texts: none is read.
      if (e.selection == FContext.Atoms.Clipboard && e.owner != XCB_NONE &&
          e.owner != FContext.Window && FOwner.Wanted())
        FReader.OwnerChanged(e.selection_timestamp);
      return;
    }
    switch (type) {
      case XCB_SELECTION_NOTIFY:
        FReader.OnSelectionNotify(reinterpret_cast<const xcb_selection_notify_event_t&>(AEvent));
        break;
      case XCB_SELECTION_REQUEST:
        FSelection.OnSelectionRequest(
            reinterpret_cast<const xcb_selection_request_event_t&>(AEvent));
        break;
      case XCB_SELECTION_CLEAR:
        FSelection.OnSelectionClear(reinterpret_cast<const xcb_selection_clear_event_t&>(AEvent));
        break;
      case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(AEvent);
        if (e.window == FContext.Window && e.atom == FContext.Atoms.TimeProbe) {
          TimeArrived(e.time);
        } else {
          FReader.OnPropertyNotify(e);
          FSelection.OnPropertyNotify(e);
        }
        break;
      }
      default:
        break;  // errors of requests to windows that went away, and the like
    }
  }

  void TimeArrived(xcb_timestamp_t ATime) {
    if (FWaitingForTime.empty()) return;
    TOffer offer = std::move(FWaitingForTime.front());
    FWaitingForTime.pop_front();
    const bool owned = FSelection.Take(std::move(offer.Text), ATime);
    if (offer.Done) offer.Done(owned);
  }

  TX11Clipboard& FOwner;
  TXcbConnection FConnection;
  TX11SelectionContext FContext;
  uint8_t FFirstEvent = 0;
  TX11SelectionReader FReader;
  TX11SelectionOwner FSelection;
  std::deque<TOffer> FWaitingForTime;
};

TX11Clipboard::TX11Clipboard(const char* ADisplayName)
    : FLoop(std::make_unique<TLoop>(ADisplayName, *this)) {
  if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EPlatformError(std::string("pipe: ") + std::strerror(errno));
  FThread = std::thread([this] { Run(); });
}

TX11Clipboard::~TX11Clipboard() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  Wake();
  FThread.join();
  close(FWake[0]);
  close(FWake[1]);
}

void TX11Clipboard::SetTextHandler(TTextHandler AHandler) {
  std::lock_guard lock(FHandlerLock);
  FHandler = std::move(AHandler);
}

void TX11Clipboard::Offer(std::string AText, TOfferDone ADone) {
  {
    std::lock_guard lock(FLock);
    if (!FLost && !FStopping) {
      FOffers.push_back({std::move(AText), std::move(ADone)});
      ADone = nullptr;
    }
  }
  if (ADone) {
    ADone(false);
    return;
  }
  Wake();
}

void TX11Clipboard::Wake() {
  const char byte = 1;
  ssize_t unused = write(FWake[1], &byte, 1);
  (void)unused;
}

bool TX11Clipboard::Wanted() {
  std::lock_guard lock(FHandlerLock);
  return static_cast<bool>(FHandler);
}

void TX11Clipboard::Deliver(TClipboardText AText) {
  std::lock_guard lock(FHandlerLock);
  if (FHandler) FHandler(std::move(AText));
}

void TX11Clipboard::Run() {
  for (;;) {
    std::deque<TOffer> offers;
    {
      std::lock_guard lock(FLock);
      if (FStopping) break;
      offers.swap(FOffers);
    }
    for (TOffer& offer : offers) FLoop->AskTime(std::move(offer));
    FLoop->HandleEvents();
    if (FLoop->Lost()) break;
    pollfd fds[2] = {{FLoop->Descriptor(), POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (poll(fds, 2, FLoop->PollTimeout()) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(FWake[0], drain, sizeof drain) > 0) {
      }
    }
  }
  // From here on no offer can be carried out.
  std::deque<TOffer> failed;
  {
    std::lock_guard lock(FLock);
    FLost = true;
    failed.swap(FOffers);
  }
  for (TOffer& offer : FLoop->TakeWaiting()) failed.push_back(std::move(offer));
  for (TOffer& offer : failed)
    if (offer.Done) offer.Done(false);
}

}  // namespace qv
