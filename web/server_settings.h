#pragma once
// The fixed settings of the HTTP server (its periods: server_periods.h).

#include <cstddef>
#include <cstdint>

namespace qv {

constexpr const char* kListenAddress = "0.0.0.0";
constexpr int kListenBacklog = 5;
constexpr const char* kDefaultDoc = "index.html";
// Requests one connection may carry.
constexpr int kMaxRequestsKeepAlive = 100;
// Bodies outside this range are never compressed.
constexpr size_t kSizeCompressMin = 500;
constexpr size_t kSizeCompressMax = 5000000;
// Bounds of what a request may bring; a larger one closes its connection.
constexpr uint32_t kMaxHeaderBytes = 64 * 1024;
constexpr uint64_t kMaxBodyBytes = 1024 * 1024;

}  // namespace qv
