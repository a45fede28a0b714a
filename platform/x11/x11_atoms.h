#pragma once
// The atoms the desktop asks about, and the property requests and tests built on them.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>

#include "platform/x11/xcb_reply.h"

namespace qv {

struct TX11Atoms {
  xcb_atom_t WmState = 0;
  xcb_atom_t NetWmPid = 0;
  xcb_atom_t NetWmState = 0;
  xcb_atom_t NetWmStateHidden = 0;
  xcb_atom_t NetActiveWindow = 0;
  xcb_atom_t NetSupportingWmCheck = 0;
  xcb_atom_t NetClientList = 0;
  xcb_atom_t NetWmWindowType = 0;
  xcb_atom_t NetWmWindowTypeDesktop = 0;
};

constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE

inline xcb_get_property_cookie_t RequestProperty(xcb_connection_t* AConn, xcb_window_t AWin,
                                                 xcb_atom_t AAtom, uint32_t ALongs) {
  return xcb_get_property(AConn, 0, AWin, AAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, ALongs);
}

inline bool HasAtom(const xcb_get_property_reply_t* AReply, xcb_atom_t AAtom) {
  auto values = PropertyValues32(AReply);
  return std::find(values.begin(), values.end(), AAtom) != values.end();
}

}  // namespace qv
