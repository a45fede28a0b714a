#include "app/settings.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/ini_file.h"
#include "platform/protect/protect.h"

namespace qv {
namespace {

const char* const kSection = "Data";

}  // namespace

TSettings::TSettings(std::string AIniFileName) : FIniFileName(std::move(AIniFileName)) {}

bool TSettings::FileExists() const {
  struct stat st {};
  return stat(FIniFileName.c_str(), &st) == 0;
}

void TSettings::LoadSettings() {
  TIniFile ini(FIniFileName);
  User = ini.ReadString(kSection, "User", "test");
  std::string stored = ini.ReadString(kSection, "Password", "");
  // A value that is not ours to unprotect (typed by hand, or another user's) is the password.
  Password = UnprotectPassword(stored).value_or(stored);
  Port = ini.ReadString(kSection, "Port", "80");
  FLoadedPort = Port;
  std::string auth = ini.ReadString(kSection, "Authentication", "");
  if (auth == "NTLM") {
    Authentication = TAuthMode::Ntlm;
  } else if (auth == "Digest") {
    Authentication = TAuthMode::Digest;
  }
  AutoStart = ini.ReadInteger(kSection, "AutoStart", 0) != 0;
  Https = ini.ReadInteger(kSection, "Https", 0) != 0;
  NtlmUserFile = ini.ReadString(kSection, "NtlmUserFile", "");
  CertificateFile = ini.ReadString(kSection, "CertificateFile", "");
  PrivateKeyFile = ini.ReadString(kSection, "PrivateKeyFile", "");
  AllowedHosts = ini.ReadString(kSection, "AllowedHosts", "");
  AllowedOrigins = ini.ReadString(kSection, "AllowedOrigins", "");
  ProxyPathPrefix = ini.ReadString(kSection, "ProxyPathPrefix", "");
  // An empty value is the default as a missing key is; a misspelt word shares nothing rather
  // than everything.
  std::string clipboard = ini.ReadString(kSection, "Clipboard", "");
  if (clipboard.empty()) clipboard = "Both";
  const std::optional<TClipboardMode> mode = ParseClipboardMode(clipboard);
  Clipboard = mode.value_or(TClipboardMode::None);
  ClipboardValueRefused = mode ? "" : clipboard;
}

void TSettings::SaveSettings(bool ASilent) const {
  std::string word = AuthenticationWord(Authentication);
  TIniFile ini(FIniFileName);
  try {
    ini.WriteString(kSection, "User", User);
    ini.WriteString(kSection, "Password", Password.empty() ? "" : ProtectPassword(Password));
    ini.WriteString(kSection, "Authentication", word);
    ini.WriteString(kSection, "Port", ServerPort());
    ini.WriteString(kSection, "AutoStart", AutoStart ? "1" : "0");
    ini.WriteString(kSection, "Https", Https ? "1" : "0");
  } catch (...) {
    if (!ASilent) throw;
  }
}

TAuthSettings TSettings::AuthSettings() const {
  TAuthSettings s;
  s.Mode = Authentication;
  s.User = User;
  s.Password = Password;
  s.NtlmUserFile = NtlmUserFile;
  return s;
}

void TSettings::ApplyCommandLine(const TCommandLineSettings& ACommandLine) {
  if (ACommandLine.Https) Https = true;
  if (!ACommandLine.CertificateFile.empty()) CertificateFile = ACommandLine.CertificateFile;
  if (!ACommandLine.PrivateKeyFile.empty()) PrivateKeyFile = ACommandLine.PrivateKeyFile;
}

std::string TSettings::SettingsDir() const {
  std::string dir = std::filesystem::absolute(FIniFileName).parent_path().string();
  return dir.empty() || dir.back() != '/' ? dir + "/" : dir;
}

TStartOptions TSettings::StartOptions() const {
  auto inSettingsDir = [this](const std::string& AFile) {
    if (AFile.empty() || AFile.front() == '/') return AFile;
    return SettingsDir() + AFile;
  };
  TStartOptions o;
  o.Tls.Enabled = Https;
  o.Tls.CertificateFile = inSettingsDir(CertificateFile);
  o.Tls.PrivateKeyFile = inSettingsDir(PrivateKeyFile);
  o.Tls.MadeDir = SettingsDir();
  o.AllowedHosts = AllowedHosts;
  o.AllowedOrigins = AllowedOrigins;
  o.ProxyPathPrefix = ProxyPathPrefix;
  return o;
}

std::string AuthenticationWord(TAuthMode AMode) {
  switch (AMode) {
    case TAuthMode::Ntlm:
      return "NTLM";
    case TAuthMode::Digest:
      return "Digest";
    case TAuthMode::None:
      break;
  }
  return "None";
}

}  // namespace qv
