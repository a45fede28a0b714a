// How many times one enumeration of the top-level windows waits for the X server, for 5 and
// for 20 windows under openbox: the count must not grow with the number of windows.
//
// The waits are counted where every reply is waited for: this executable defines xcb's
// reply and send entry points itself, so calls from the desktop code, from Xlib and from
// inside libxcb reach these first and are forwarded to libxcb. A wait is a round trip when
// the request it waits for went out after the previous round trip began; replies to
// requests sent in the same batch arrive in that round trip.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_desktop.h"
#include "tests/support/test_window_client.h"
#include "tests/support/xvfb_server.h"

namespace {

// Only the test's own thread is counted (a damage tracker may wait on a thread of its own).
struct TRoundTripCounter {
  bool Active = false;
  std::thread::id Thread;
  uint64_t LastSent = 0;  // the newest request sent through xcb
  uint64_t Covered = 0;   // requests sent before the latest round trip began
  int RoundTrips = 0;
  int Depth = 0;  // a wait inside a counted wait is the same wait

  bool Counts() const { return Active && std::this_thread::get_id() == Thread; }
  void Sent(uint64_t ASequence) {
    if (Counts() && ASequence > LastSent) LastSent = ASequence;
  }
  void Wait(uint64_t ASequence) {
    if (!Counts() || Depth > 0) return;
    if (ASequence > Covered) {
      ++RoundTrips;
      Covered = ASequence > LastSent ? ASequence : LastSent;
    }
  }
};

TRoundTripCounter GCounter;

template <class F>
F Next(const char* AName) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, AName));
}

struct TDepth {
  TDepth() { ++GCounter.Depth; }
  ~TDepth() { --GCounter.Depth; }
};

}  // namespace

extern "C" {

unsigned int xcb_send_request(xcb_connection_t* c, int flags, struct iovec* vector,
                              const xcb_protocol_request_t* request) {
  static auto real =
      Next<unsigned int (*)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*)>(
          "xcb_send_request");
  const unsigned int s = real(c, flags, vector, request);
  GCounter.Sent(s);
  return s;
}

uint64_t xcb_send_request64(xcb_connection_t* c, int flags, struct iovec* vector,
                            const xcb_protocol_request_t* request) {
  static auto real =
      Next<uint64_t (*)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*)>(
          "xcb_send_request64");
  const uint64_t s = real(c, flags, vector, request);
  GCounter.Sent(s);
  return s;
}

uint64_t xcb_send_request_with_fds64(xcb_connection_t* c, int flags, struct iovec* vector,
                                     const xcb_protocol_request_t* request, unsigned int num_fds,
                                     int* fds) {
  static auto real =
      Next<uint64_t (*)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*,
                        unsigned int, int*)>("xcb_send_request_with_fds64");
  const uint64_t s = real(c, flags, vector, request, num_fds, fds);
  GCounter.Sent(s);
  return s;
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
  static auto real =
      Next<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>("xcb_wait_for_reply");
  GCounter.Wait(request);
  TDepth inside;
  return real(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
  static auto real =
      Next<void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**)>("xcb_wait_for_reply64");
  GCounter.Wait(request);
  TDepth inside;
  return real(c, request, e);
}

xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  static auto real =
      Next<xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t)>("xcb_request_check");
  GCounter.Wait(cookie.sequence);
  TDepth inside;
  return real(c, cookie);
}

}  // extern "C"

namespace qv {
namespace {

using test::TTestWindowClient;
using test::TXvfbServer;

struct TEnumeration {
  size_t Windows = 0;
  int RoundTrips = 0;
};

TEnumeration CountedEnumeration(TX11Desktop& ADesktop) {
  GCounter = {};
  GCounter.Thread = std::this_thread::get_id();
  GCounter.Active = true;
  TEnumeration out;
  out.Windows = ADesktop.EnumTopWindows().size();
  GCounter.Active = false;
  out.RoundTrips = GCounter.RoundTrips;
  return out;
}

// The round trips of a first enumeration (nothing known yet), of one after a window moved
// (the clients are known), and of one with nothing changed.
struct TCounts {
  TEnumeration First, AfterMove, Unchanged;
};

TCounts Measure(const std::string& ADisplay, TTestWindowClient& AClient) {
  TX11Desktop desktop(ADisplay.c_str());
  TCounts c;
  c.First = CountedEnumeration(desktop);
  // The window manager moves the frame after the client asked for it: wait until it has,
  // so that the enumeration below sees the change.
  const test::TFrameInfo before = AClient.Frame("w0");
  AClient.Do("move w0 " + std::to_string(before.X + 40) + " 200");
  for (int i = 0; i < 500 && AClient.Frame("w0").X == before.X; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  c.AfterMove = CountedEnumeration(desktop);
  c.Unchanged = CountedEnumeration(desktop);
  return c;
}

TEST(EnumerationRoundTrips, DoNotGrowWithTheNumberOfWindows) {
  // The hooks must be the ones libxcb calls, or nothing below would be counted.
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "xcb_wait_for_reply"),
            reinterpret_cast<void*>(&xcb_wait_for_reply));

  TXvfbServer server;
  TTestWindowClient client(server.DisplayName());
  int opened = 0;
  auto openUpTo = [&](int ACount) {
    for (; opened < ACount; ++opened)
      client.Open("w" + std::to_string(opened), 20 + 30 * opened, 20 + 20 * opened, 120, 90,
                  "3060a0");
  };

  openUpTo(5);
  const TCounts few = Measure(server.DisplayName(), client);
  openUpTo(20);
  const TCounts many = Measure(server.DisplayName(), client);

  const std::vector<std::pair<const char*, std::pair<TEnumeration, TEnumeration>>> table = {
      {"first", {few.First, many.First}},
      {"after a move", {few.AfterMove, many.AfterMove}},
      {"unchanged", {few.Unchanged, many.Unchanged}},
  };
  for (const auto& [name, pair] : table) {
    const auto& [five, twenty] = pair;
    SCOPED_TRACE(name);
    std::cout << "enumeration " << name << ": " << five.Windows << " top-levels " << five.RoundTrips
              << " round trips, " << twenty.Windows << " top-levels " << twenty.RoundTrips
              << " round trips\n";
    // openbox keeps windows of its own at the top level beside the frames
    EXPECT_GE(five.Windows, 5u);
    EXPECT_GE(twenty.Windows, 20u);
    EXPECT_EQ(five.RoundTrips, twenty.RoundTrips);
  }
  // The tree with the window manager's list of clients, then every window's attributes
  // with what is asked of the clients; the first enumeration may search once below a
  // top-level on show that holds no listed client. An unchanged list costs the one round
  // trip that brings in the events.
  EXPECT_LE(many.First.RoundTrips, 3);
  EXPECT_LE(many.AfterMove.RoundTrips, 2);
  EXPECT_EQ(many.Unchanged.RoundTrips, 1);
}

}  // namespace
}  // namespace qv
