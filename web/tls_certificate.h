#pragma once
// Which certificate an HTTPS start uses: the files the settings name, or else a self-signed
// one that the program makes next to the settings file on the first start and renews when it
// is about to expire. Files the user supplied are never written.

#include <string>
#include <vector>

namespace qv {

struct TTlsSettings {
  bool Enabled = false;
  // Absolute paths, or both empty for the made certificate.
  std::string CertificateFile;
  std::string PrivateKeyFile;
  // Where the made certificate lies ("quorvel-server.crt" and "quorvel-server.key").
  std::string MadeDir;
};

struct TTlsFiles {
  std::string CertificateFile;
  std::string PrivateKeyFile;
  bool Made = false;  // made (now or before) by this program
};

constexpr int kMadeCertificateDays = 397;
constexpr int kRenewDaysBefore = 30;

// The files to load for ASettings, making or renewing the self-signed pair when the settings
// name none. Raises ETlsError when only one of the two files is named, or when the made pair
// cannot be written.
TTlsFiles ChooseTlsFiles(const TTlsSettings& ASettings);

// Writes a new self-signed ECDSA P-256 certificate valid for ADays, with the subject
// alternative names localhost, 127.0.0.1, ::1, this machine's host name and its addresses,
// and its key (mode 0600). Each file is written under a temporary name and renamed, so a
// reader never sees half a file.
void MakeSelfSignedCertificate(const std::string& ACertificateFile,
                               const std::string& APrivateKeyFile, int ADays);

// The subject alternative names of a made certificate, "DNS:..." and "IP:..." entries.
std::vector<std::string> MadeCertificateNames();

}  // namespace qv
