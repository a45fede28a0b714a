#pragma once
// The TLS side of an HTTPS port: the server context made from a certificate and its key, with
// what clients may check of it (the fingerprint people compare, the channel binding NTLM
// compares).
//
// TLS 1.2 and 1.3 only, OpenSSL's default ciphers at security level 2, no compression, no
// renegotiation asked by the client.

#include <boost/asio/ssl/context.hpp>
#include <string>

#include "platform/errors.h"

namespace qv {

// A certificate or key that cannot be used; the start fails with it.
class ETlsError : public Exception {
 public:
  explicit ETlsError(const std::string& AMessage) : Exception("ETlsError", AMessage) {}
};

class TTlsServer {
 public:
  // Loads the PEM files. Raises ETlsError for a file that is missing or unreadable, holds no
  // certificate or key, a key that does not match the certificate, or a certificate that
  // has expired.
  TTlsServer(const std::string& ACertificateFile, const std::string& APrivateKeyFile);

  boost::asio::ssl::context& Context() { return FContext; }
  // SHA-256 of the certificate, upper-case hex bytes joined by ":".
  const std::string& Fingerprint() const { return FFingerprint; }
  // MD5 of the channel bindings a client computes for this certificate (RFC 5929
  // tls-server-end-point, in the form NTLMv2 carries as MsvAvChannelBindings).
  const std::string& ChannelBinding() const { return FChannelBinding; }

 private:
  boost::asio::ssl::context FContext;
  std::string FFingerprint;
  std::string FChannelBinding;
};

// The text of the OpenSSL errors queued on this thread (and clears them).
std::string OpenSslErrors();

}  // namespace qv
