#pragma once
// What a server start takes besides the port.

#include <string>

#include "web/tls_certificate.h"

namespace qv {

struct TStartOptions {
  // HTTPS on the port, with these certificate files or a made one.
  TTlsSettings Tls;
  // The keys AllowedHosts and AllowedOrigins (comma-separated lists).
  std::string AllowedHosts;
  std::string AllowedOrigins;
  // The key ProxyPathPrefix: paths a reverse proxy strips (comma-separated).
  std::string ProxyPathPrefix;
};

}  // namespace qv
