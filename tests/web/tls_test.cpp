// The certificate of HTTPS: the self-signed one the program makes, when it is made again,
// and every way a certificate or key can be unusable.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/frame/temp_dir.h"
#include "web/tls_certificate.h"
#include "web/tls_server.h"

namespace qv {
namespace {

std::string Bytes(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TX509Free {
  void operator()(X509* A) const { X509_free(A); }
};

std::unique_ptr<X509, TX509Free> ReadCertificate(const std::filesystem::path& AFile) {
  FILE* f = std::fopen(AFile.c_str(), "r");
  if (!f) return nullptr;
  std::unique_ptr<X509, TX509Free> x(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return x;
}

// Days from now to the certificate's end.
int DaysLeft(X509* ACertificate) {
  int days = 0, seconds = 0;
  ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(ACertificate));
  return days;
}

std::vector<std::string> AltNames(X509* ACertificate) {
  std::vector<std::string> out;
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(ACertificate, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
    if (n->type == GEN_DNS) {
      out.push_back(
          "DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName))));
    } else if (n->type == GEN_IPADD) {
      const int size = ASN1_STRING_length(n->d.iPAddress);
      char text[64] = "";
      inet_ntop(size == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(n->d.iPAddress), text,
                sizeof text);
      out.push_back(std::string("IP:") + text);
    }
  }
  GENERAL_NAMES_free(names);
  return out;
}

TEST(MadeCertificate, WhatItIs) {
  TTempDir dir;
  const auto cert = dir.Path() / "c.crt", key = dir.Path() / "c.key";
  MakeSelfSignedCertificate(cert, key, kMadeCertificateDays);
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto x = ReadCertificate(cert);
  ASSERT_TRUE(x);
  EXPECT_GE(DaysLeft(x.get()), kMadeCertificateDays - 1);  // less the seconds since
  EXPECT_LE(DaysLeft(x.get()), kMadeCertificateDays);
  EVP_PKEY* pub = X509_get0_pubkey(x.get());
  ASSERT_TRUE(pub);
  EXPECT_EQ(EVP_PKEY_get_base_id(pub), EVP_PKEY_EC);
  char group[64] = "";
  size_t groupSize = 0;
  EVP_PKEY_get_group_name(pub, group, sizeof group, &groupSize);
  EXPECT_STREQ(group, "prime256v1");
  EXPECT_EQ(X509_get_signature_nid(x.get()), NID_ecdsa_with_SHA256);
  const auto names = AltNames(x.get());
  for (const char* wanted : {"DNS:localhost", "IP:127.0.0.1", "IP:::1"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  }
  EXPECT_EQ(names, MadeCertificateNames());
  // It loads, and its fingerprint is 32 bytes in hex pairs.
  TTlsServer server(cert, key);
  EXPECT_EQ(server.Fingerprint().size(), 32u * 3 - 1);
  EXPECT_EQ(server.ChannelBinding().size(), 16u);
}

TEST(MadeCertificate, MadeOnceKeptAndRenewedBeforeItEnds) {
  TTempDir dir;
  TTlsSettings settings{true, "", "", dir.Dir()};
  TTlsFiles files = ChooseTlsFiles(settings);
  EXPECT_TRUE(files.Made);
  EXPECT_EQ(files.CertificateFile, dir.Dir() + "quorvel-server.crt");
  EXPECT_EQ(files.PrivateKeyFile, dir.Dir() + "quorvel-server.key");
  const std::string first = Bytes(files.CertificateFile);
  ChooseTlsFiles(settings);
  EXPECT_EQ(Bytes(files.CertificateFile), first);  // kept while it is good

  // 31 days left: still kept. 29 days left: made anew.
  MakeSelfSignedCertificate(files.CertificateFile, files.PrivateKeyFile, 32);
  const std::string longEnough = Bytes(files.CertificateFile);
  ChooseTlsFiles(settings);
  EXPECT_EQ(Bytes(files.CertificateFile), longEnough);
  MakeSelfSignedCertificate(files.CertificateFile, files.PrivateKeyFile, 29);
  ChooseTlsFiles(settings);
  auto renewed = ReadCertificate(files.CertificateFile);
  ASSERT_TRUE(renewed);
  EXPECT_GE(DaysLeft(renewed.get()), kMadeCertificateDays - 1);

  // A made file that is broken is made again; no temporary file is left behind.
  std::ofstream(files.CertificateFile) << "garbage";
  ChooseTlsFiles(settings);
  EXPECT_TRUE(ReadCertificate(files.CertificateFile));
  size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(dir.Path());
       it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(MadeCertificate, TheUsersFilesAreNeverWritten) {
  TTempDir dir;
  const std::string cert = dir.Dir() + "mine.crt", key = dir.Dir() + "mine.key";
  TTlsFiles files = ChooseTlsFiles({true, cert, key, dir.Dir()});
  EXPECT_FALSE(files.Made);
  EXPECT_EQ(files.CertificateFile, cert);
  EXPECT_FALSE(std::filesystem::exists(cert));
  EXPECT_FALSE(std::filesystem::exists(dir.Dir() + "quorvel-server.crt"));
  EXPECT_THROW(ChooseTlsFiles({true, cert, "", dir.Dir()}), ETlsError);
  EXPECT_THROW(ChooseTlsFiles({true, "", key, dir.Dir()}), ETlsError);
}

TEST(TlsServer, UnusableCertificatesAndKeys) {
  TTempDir dir;
  const std::string a = dir.Dir() + "a", b = dir.Dir() + "b", old = dir.Dir() + "old";
  MakeSelfSignedCertificate(a + ".crt", a + ".key", 30);
  MakeSelfSignedCertificate(b + ".crt", b + ".key", 30);
  MakeSelfSignedCertificate(old + ".crt", old + ".key", -1);
  std::ofstream(dir.Dir() + "text.pem") << "not a certificate\n";
  std::ofstream(dir.Dir() + "locked.pem") << "x";
  chmod((dir.Dir() + "locked.pem").c_str(), 0);
  const bool root = geteuid() == 0;  // root reads every file
  const struct {
    std::string Certificate, Key, Says;
  } cases[] = {
      {dir.Dir() + "missing.crt", a + ".key", "Cannot read the certificate file"},
      {a + ".crt", dir.Dir() + "missing.key", "Cannot read the private key file"},
      {dir.Dir() + "text.pem", a + ".key", "holds no PEM certificate"},
      {a + ".crt", dir.Dir() + "text.pem", "holds no PEM private key"},
      {a + ".crt", b + ".key", "does not match the certificate"},
      {old + ".crt", old + ".key", "expired on"},
      {root ? dir.Dir() + "text.pem" : dir.Dir() + "locked.pem", a + ".key",
       root ? "holds no PEM certificate" : "Permission denied"},
  };
  for (const auto& c : cases) {
    try {
      TTlsServer server(c.Certificate, c.Key);
      ADD_FAILURE() << "loaded: " << c.Says;
    } catch (const ETlsError& e) {
      EXPECT_EQ(e.ClassName(), "ETlsError");
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
    }
  }
  EXPECT_NO_THROW(TTlsServer(a + ".crt", a + ".key"));
}

}  // namespace
}  // namespace qv
