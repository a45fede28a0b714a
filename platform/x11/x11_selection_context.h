#pragma once
// What the clipboard's reader and owner share: the clipboard's own connection, its own
// unmapped window (which owns the selection and receives the texts read), and the atoms.

#include <xcb/xcb.h>

#include <chrono>

namespace qv {

using TSelectionClock = std::chrono::steady_clock;

struct TX11SelectionAtoms {
  xcb_atom_t Clipboard = 0;
  xcb_atom_t Targets = 0;
  xcb_atom_t Timestamp = 0;
  xcb_atom_t Utf8String = 0;
  xcb_atom_t Text = 0;
  xcb_atom_t Incr = 0;
  xcb_atom_t Atom = XCB_ATOM_ATOM;
  xcb_atom_t String = XCB_ATOM_STRING;
  xcb_atom_t Integer = XCB_ATOM_INTEGER;
  // Properties of the own window: where a text read arrives, and where a server time is
  // fetched from.
  xcb_atom_t ReadInto = 0;
  xcb_atom_t TimeProbe = 0;
};

struct TX11SelectionContext {
  xcb_connection_t* Connection = nullptr;
  xcb_window_t Window = XCB_NONE;
  TX11SelectionAtoms Atoms;
};

// Texts of more than this many bytes go in pieces of this size (the INCR protocol), both
// ways: well below any server's largest request.
constexpr size_t kSelectionChunkBytes = 256 * 1024;
// A peer that stays silent this long in the middle of a transfer is given up.
constexpr auto kSelectionPeerTimeout = std::chrono::seconds(3);

}  // namespace qv
