#include "web/tls_certificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "web/openssl_ptr.h"
#include "web/tls_server.h"

namespace qv {
namespace {

std::string HostName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool IsDnsName(const std::string& A) {
  if (A.empty() || A.size() > 253) return false;
  return std::all_of(A.begin(), A.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
  });
}

// The made certificate when it can still be used for a while: present, readable, ours.
bool StillGood(const std::string& ACertificateFile, const std::string& AKeyFile) {
  if (access(AKeyFile.c_str(), R_OK) != 0) return false;
  TOpenSslPtr<BIO, BIO_free> bio(BIO_new_file(ACertificateFile.c_str(), "r"));
  if (!bio) {
    ERR_clear_error();
    return false;
  }
  TOpenSslPtr<X509, X509_free> x(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  if (!x) return false;
  time_t renewAt = time(nullptr) + static_cast<time_t>(kRenewDaysBefore) * 86400;
  return X509_cmp_time(X509_get0_notAfter(x.get()), &renewAt) > 0;
}

void AddExtension(X509* ACertificate, int ANid, const std::string& AValue) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, ACertificate, ACertificate, nullptr, nullptr, 0);
  TOpenSslPtr<X509_EXTENSION, X509_EXTENSION_free> ext(
      X509V3_EXT_conf_nid(nullptr, &ctx, ANid, AValue.c_str()));
  if (!ext || X509_add_ext(ACertificate, ext.get(), -1) != 1)
    throw ETlsError("Cannot make the certificate: " + OpenSslErrors());
}

std::string PemText(const std::function<int(BIO*)>& AWrite) {
  TOpenSslPtr<BIO, BIO_free> bio(BIO_new(BIO_s_mem()));
  if (!bio || AWrite(bio.get()) != 1)
    throw ETlsError("Cannot make the certificate: " + OpenSslErrors());
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// Writes AFile through a temporary file in the same folder and a rename.
void WriteAtomically(const std::string& AFile, const std::string& ABytes, mode_t AMode) {
  const std::string temp = AFile + ".tmp-" + std::to_string(getpid());
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AMode);
  if (fd < 0) throw ETlsError("Cannot write '" + temp + "': " + std::strerror(errno));
  size_t done = 0;
  int error = 0;
  while (done < ABytes.size()) {
    ssize_t n = write(fd, ABytes.data() + done, ABytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!error && fchmod(fd, AMode) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), AFile.c_str()) != 0) error = errno;
  if (error) {
    unlink(temp.c_str());
    throw ETlsError("Cannot write '" + AFile + "': " + std::strerror(error));
  }
}

}  // namespace

std::vector<std::string> MadeCertificateNames() {
  std::vector<std::string> names = {"DNS:localhost", "IP:127.0.0.1", "IP:::1"};
  const std::string host = HostName();
  if (IsDnsName(host) && host != "localhost") names.push_back("DNS:" + host);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || !(a->ifa_flags & IFF_UP)) continue;
      char text[INET6_ADDRSTRLEN] = "";
      const int family = a->ifa_addr->sa_family;
      if (family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                  sizeof text);
      } else if (family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text,
                  sizeof text);
      } else {
        continue;
      }
      std::string name = std::string("IP:") + text;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    freeifaddrs(list);
  }
  return names;
}

void MakeSelfSignedCertificate(const std::string& ACertificateFile,
                               const std::string& APrivateKeyFile, int ADays) {
  ERR_clear_error();
  TOpenSslPtr<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  TOpenSslPtr<X509, X509_free> x(X509_new());
  if (!key || !x) throw ETlsError("Cannot make a key: " + OpenSslErrors());
  X509_set_version(x.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) throw ETlsError(OpenSslErrors());
  serial[0] &= 0x7F;  // a positive serial number
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr),
                                                 BN_free);
  if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(x.get())))
    throw ETlsError(OpenSslErrors());
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), static_cast<long>(ADays) * 86400);
  X509_set_pubkey(x.get(), key.get());
  X509_NAME* name = X509_get_subject_name(x.get());
  const std::string host = HostName();
  const std::string common = IsDnsName(host) ? host : "localhost";
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Quorvel Server"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);

  std::string alt;
  for (const std::string& n : MadeCertificateNames()) alt += (alt.empty() ? "" : ",") + n;
  AddExtension(x.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(x.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(x.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(x.get(), NID_subject_key_identifier, "hash");
  AddExtension(x.get(), NID_subject_alt_name, alt);
  if (X509_sign(x.get(), key.get(), EVP_sha256()) == 0)
    throw ETlsError("Cannot sign the certificate: " + OpenSslErrors());

  const std::string keyPem = PemText([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  const std::string certPem = PemText([&](BIO* b) { return PEM_write_bio_X509(b, x.get()); });
  // The key first: a new certificate beside an old key would not load.
  WriteAtomically(APrivateKeyFile, keyPem, 0600);
  WriteAtomically(ACertificateFile, certPem, 0644);
}

TTlsFiles ChooseTlsFiles(const TTlsSettings& ASettings) {
  const bool hasCert = !ASettings.CertificateFile.empty();
  const bool hasKey = !ASettings.PrivateKeyFile.empty();
  if (hasCert != hasKey) {
    throw ETlsError(
        "CertificateFile and PrivateKeyFile go together: name both, or neither for a "
        "certificate made by the program");
  }
  if (hasCert) return {ASettings.CertificateFile, ASettings.PrivateKeyFile, false};
  std::string dir = ASettings.MadeDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  TTlsFiles files{dir + "quorvel-server.crt", dir + "quorvel-server.key", true};
  if (!StillGood(files.CertificateFile, files.PrivateKeyFile))
    MakeSelfSignedCertificate(files.CertificateFile, files.PrivateKeyFile, kMadeCertificateDays);
  return files;
}

}  // namespace qv
