#include "web/tls_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "web/openssl_ptr.h"

namespace qv {
namespace {

TOpenSslPtr<BIO, BIO_free> OpenFile(const std::string& AFile, const char* AWhat) {
  errno = 0;
  TOpenSslPtr<BIO, BIO_free> bio(BIO_new_file(AFile.c_str(), "r"));
  if (!bio) {
    int error = errno;
    ERR_clear_error();
    throw ETlsError(std::string("Cannot read the ") + AWhat + " '" + AFile +
                    "': " + std::strerror(error != 0 ? error : ENOENT));
  }
  return bio;
}

std::string Hex(const unsigned char* ABytes, unsigned ASize, const char* ASeparator) {
  std::string out;
  char two[4];
  for (unsigned i = 0; i < ASize; ++i) {
    if (i) out += ASeparator;
    std::snprintf(two, sizeof two, "%02X", ABytes[i]);
    out += two;
  }
  return out;
}

std::string Asn1TimeText(const ASN1_TIME* ATime) {
  TOpenSslPtr<BIO, BIO_free> bio(BIO_new(BIO_s_mem()));
  ASN1_TIME_print(bio.get(), ATime);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// RFC 5929 4.1: the certificate's hash with its signature's hash function, SHA-256 in
// place of MD5 and SHA-1.
std::string EndPointHash(X509* ACertificate) {
  int mdNid = NID_undef, pkNid = NID_undef;
  OBJ_find_sigid_algs(X509_get_signature_nid(ACertificate), &mdNid, &pkNid);
  const EVP_MD* md = nullptr;
  if (mdNid != NID_undef && mdNid != NID_md5 && mdNid != NID_sha1) md = EVP_get_digestbynid(mdNid);
  if (!md) md = EVP_sha256();
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (X509_digest(ACertificate, md, hash, &size) != 1) throw ETlsError(OpenSslErrors());
  return std::string(reinterpret_cast<char*>(hash), size);
}

// MD5 of the gss_channel_bindings_struct with empty addresses and the application data
// "tls-server-end-point:" + hash, as MS-NLMP computes MsvAvChannelBindings.
std::string ChannelBindingOf(X509* ACertificate) {
  const std::string data = "tls-server-end-point:" + EndPointHash(ACertificate);
  std::string bindings(16, '\0');
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) bindings += static_cast<char>((n >> (8 * i)) & 0xFF);
  bindings += data;
  unsigned char md5[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(bindings.data(), bindings.size(), md5, &size, EVP_md5(), nullptr) != 1)
    throw ETlsError(OpenSslErrors());
  return std::string(reinterpret_cast<char*>(md5), size);
}

}  // namespace

std::string OpenSslErrors() {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char line[256];
    ERR_error_string_n(e, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text.empty() ? "unknown OpenSSL error" : text;
}

TTlsServer::TTlsServer(const std::string& ACertificateFile, const std::string& APrivateKeyFile)
    : FContext(boost::asio::ssl::context::tls_server) {
  ERR_clear_error();
  TOpenSslPtr<X509, X509_free> certificate(PEM_read_bio_X509(
      OpenFile(ACertificateFile, "certificate file").get(), nullptr, nullptr, nullptr));
  if (!certificate) {
    ERR_clear_error();
    throw ETlsError("The certificate file '" + ACertificateFile + "' holds no PEM certificate");
  }
  TOpenSslPtr<EVP_PKEY, EVP_PKEY_free> key(PEM_read_bio_PrivateKey(
      OpenFile(APrivateKeyFile, "private key file").get(), nullptr, nullptr, nullptr));
  if (!key) {
    ERR_clear_error();
    throw ETlsError("The private key file '" + APrivateKeyFile +
                    "' holds no PEM private key (or one protected by a pass phrase)");
  }
  if (X509_check_private_key(certificate.get(), key.get()) != 1) {
    ERR_clear_error();
    throw ETlsError("The private key '" + APrivateKeyFile + "' does not match the certificate '" +
                    ACertificateFile + "'");
  }
  const ASN1_TIME* notAfter = X509_get0_notAfter(certificate.get());
  if (X509_cmp_current_time(notAfter) <= 0) {
    throw ETlsError("The certificate '" + ACertificateFile + "' expired on " +
                    Asn1TimeText(notAfter));
  }

  SSL_CTX* ctx = FContext.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_set_security_level(ctx, 2);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // The chain file may carry intermediates after the certificate.
  if (SSL_CTX_use_certificate_chain_file(ctx, ACertificateFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    throw ETlsError("Cannot use the certificate '" + ACertificateFile + "': " + OpenSslErrors());
  }

  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (X509_digest(certificate.get(), EVP_sha256(), hash, &size) != 1)
    throw ETlsError(OpenSslErrors());
  FFingerprint = Hex(hash, size, ":");
  FChannelBinding = ChannelBindingOf(certificate.get());
}

}  // namespace qv
