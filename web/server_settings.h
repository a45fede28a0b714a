#pragma once
// The fixed settings of the HTTP server.

#include <cstddef>
#include <cstdint>

namespace qv {

constexpr const char* kListenAddress = "0.0.0.0";
constexpr int kListenBacklog = 5;
constexpr const char* kDefaultDoc = "index.html";
// Idle limit of a connection, and the "timeout=" of the Keep-Alive line.
constexpr int kKeepAliveTimeSec = 10;
// A request's head must have arrived this long after its first byte (slow-header clients).
constexpr int kHeadDeadlineSec = 10;
// Requests one connection may carry.
constexpr int kMaxRequestsKeepAlive = 100;
// Period of the sweep that closes idle connections.
constexpr int kIdleSweepMs = 5000;
// Bodies outside this range are never compressed.
constexpr size_t kSizeCompressMin = 500;
constexpr size_t kSizeCompressMax = 5000000;
// Pause between two capture passes of a waiting /json request.
constexpr int kJsonWaitMs = 100;
// How long a GET of /clipboard waits for a new desktop text at most: well inside the idle
// limit, so that a waiting request is answered before its silent connection is closed.
constexpr int kClipboardWaitMs = 5000;
// Bounds of what a request may bring; a larger one closes its connection.
constexpr uint32_t kMaxHeaderBytes = 64 * 1024;
constexpr uint64_t kMaxBodyBytes = 1024 * 1024;

}  // namespace qv
