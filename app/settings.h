#pragma once
// The values of the control window that persist between runs, and the settings file that
// keeps them (section "Data" of an INI file). The headless program and the control window
// both hold their values here while they run.

#include <optional>
#include <string>

#include "app/app_paths.h"
#include "web/auth/auth_settings.h"
#include "web/clipboard_mode.h"
#include "web/start_options.h"

namespace qv {

class TSettings {
 public:
  explicit TSettings(std::string AIniFileName);

  // The values as the controls hold them. Port is the port box text, unchecked.
  std::string User = "test";
  std::string Password;
  std::string Port = "80";
  TAuthMode Authentication = TAuthMode::None;
  bool AutoStart = false;
  // "Use HTTPS": key "Https", read as AutoStart is.
  bool Https = false;
  // Read only: the NTLM account file that an administrator may put under "Data".
  std::string NtlmUserFile;
  // Read only: the certificate and key of HTTPS (PEM; a relative path is relative to the
  // settings file's folder; empty for the certificate the program makes), and the Host
  // names and origins served besides this machine's own, and the paths a reverse proxy
  // strips before passing requests on (comma-separated lists).
  std::string CertificateFile;
  std::string PrivateKeyFile;
  std::string AllowedHosts;
  std::string AllowedOrigins;
  std::string ProxyPathPrefix;
  // Read only: "Clipboard" of "Data", Both when missing or empty. A value that is none of
  // the four words shares nothing, and is kept in ClipboardValueRefused for a warning.
  TClipboardMode Clipboard = TClipboardMode::Both;
  std::string ClipboardValueRefused;

  const std::string& IniFileName() const { return FIniFileName; }
  bool FileExists() const;

  // Fills the values from the file; a missing file or key gives the defaults. Never fails.
  void LoadSettings();
  // Puts the command line's values in place of the file's.
  void ApplyCommandLine(const TCommandLineSettings& ACommandLine);
  // Writes User, Password (protected), Authentication, Port, AutoStart and Https, in this
  // order.
  // With ASilent false a failure is raised (EIniFileException "Unable to write to <path>",
  // or EProtectError), with ASilent true it is dropped.
  void SaveSettings(bool ASilent) const;

  // The server's port as the last start attempt of this run applied it; written as "Port".
  // Until a start is attempted, the port that was loaded is written instead, so a run without
  // a start keeps the file's port.
  void SetServerPort(const std::string& APort) { FServerPort = APort; }
  const std::string& ServerPort() const { return FServerPort ? *FServerPort : FLoadedPort; }

  // The authentication inputs as the engine reads them.
  TAuthSettings AuthSettings() const;
  // What a start takes besides the port: HTTPS with its files, the allowed hosts and origins.
  TStartOptions StartOptions() const;
  // The settings file's folder, ending in "/": relative file names start there, and the made
  // certificate lies there.
  std::string SettingsDir() const;

 private:
  std::string FIniFileName;
  std::string FLoadedPort = "80";
  std::optional<std::string> FServerPort;
};

// "NTLM", "Digest" or "None", as the file holds the mode.
std::string AuthenticationWord(TAuthMode AMode);

}  // namespace qv
