#pragma once
// Ownership of xcb replies and errors (both are malloc'd by xcb), and reading the few kinds
// of window property the desktop looks at.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qv {

struct TXcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TXcbPtr = std::unique_ptr<T, TXcbFree>;

// Waits for a reply; an X error (the window vanished) gives an empty pointer.
#define QV_XCB_REPLY(conn, kind, cookie)                                                   \
  [&] {                                                                                    \
    xcb_generic_error_t* qvError = nullptr;                                                \
    TXcbPtr<xcb_##kind##_reply_t> qvReply(xcb_##kind##_reply((conn), (cookie), &qvError)); \
    std::free(qvError);                                                                    \
    return qvReply;                                                                        \
  }()

// The first 32-bit value of a property reply, or 0.
inline uint32_t PropertyValue32(const xcb_get_property_reply_t* AReply) {
  if (!AReply || AReply->format != 32 || xcb_get_property_value_length(AReply) < 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(AReply));
}

inline bool PropertyExists(const xcb_get_property_reply_t* AReply) {
  return AReply && AReply->type != XCB_ATOM_NONE;
}

// All 32-bit values of a property reply.
inline std::vector<uint32_t> PropertyValues32(const xcb_get_property_reply_t* AReply) {
  std::vector<uint32_t> out;
  if (!AReply || AReply->format != 32) return out;
  auto* v = static_cast<const uint32_t*>(xcb_get_property_value(AReply));
  out.assign(v, v + xcb_get_property_value_length(AReply) / 4);
  return out;
}

// The bytes of an 8-bit property reply.
inline std::string PropertyBytes(const xcb_get_property_reply_t* AReply) {
  if (!AReply || AReply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(AReply)),
                     static_cast<size_t>(xcb_get_property_value_length(AReply)));
}

}  // namespace qv
