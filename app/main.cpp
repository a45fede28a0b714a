// quorvel-server: shares this X11 desktop with web browsers.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/gui.h"
#include "app/headless.h"
#include "platform/errors.h"

namespace {

const char* const kUsage =
    "Usage: quorvel-server [--headless] [--settings FILE] [--https] [--certificate FILE]\n"
    "                      [--private-key FILE] [toolkit options]\n"
    "Shares the X11 desktop named by DISPLAY with web browsers.\n"
    "\n"
    "Without options: the control window \"Quorvel Server\" in the notification area; it\n"
    "sets the port, the authentication (None, Digest or NTLM) and auto-start, and starts\n"
    "and stops the server.\n"
    "\n"
    "  --headless       no window: start the server at once with the values of the settings\n"
    "                   file, print status lines on standard error; SIGINT, SIGTERM or\n"
    "                   SIGHUP save the settings and end the program (status 0); a start\n"
    "                   that fails ends it with status 1\n"
    "  --settings FILE  read and write the settings in FILE instead of the settings file\n"
    "                   next to the program (or, installed, in\n"
    "                   $XDG_CONFIG_HOME/quorvel-server/)\n"
    "  --https          serve HTTPS (in place of the settings file's Https)\n"
    "  --certificate FILE, --private-key FILE\n"
    "                   the PEM certificate and its key for HTTPS (in place of the\n"
    "                   settings file's CertificateFile and PrivateKeyFile); without\n"
    "                   them the program makes a self-signed certificate next to the\n"
    "                   settings file and prints its SHA-256 fingerprint\n"
    "  --help           show this text\n"
    "  --version        show the program's version\n"
    "\n"
    "Without --headless, the toolkit's own options (-display, -style, -platform, ...) are\n"
    "accepted as well.\n"
    "\n"
    "Settings file (INI, section [Data]): User, Password (stored protected), Port (80),\n"
    "Authentication (None, Digest or NTLM), AutoStart (0 or 1), Https (0 or 1), NtlmUserFile,\n"
    "CertificateFile, PrivateKeyFile, AllowedHosts, AllowedOrigins and ProxyPathPrefix\n"
    "(comma-separated), Clipboard (Both, ToDesktop, ToBrowser or None).\n"
    "Browsers open http://HOST:PORT/ (https://HOST:PORT/ with HTTPS) to see and operate\n"
    "the desktop.\n";

}  // namespace

int main(int argc, char** argv) {
  const qv::TCommandLine line = qv::ParseCommandLine(argc, argv);
  switch (line.Action) {
    case qv::TCommandAction::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case qv::TCommandAction::Version:
      std::fputs("quorvel-server " QV_VERSION "\n", stdout);
      return 0;
    case qv::TCommandAction::Misused:
      std::fprintf(stderr, "quorvel-server: %s\n%s", line.Error.c_str(), kUsage);
      return 2;
    case qv::TCommandAction::Run:
      break;
  }
  try {
    qv::TAppPaths paths = qv::CurrentAppPaths();
    if (!line.SettingsFile.empty())
      paths.SettingsFile = std::filesystem::absolute(line.SettingsFile).string();
    auto absolute = [](const std::string& AFile) {
      return AFile.empty() ? AFile : std::filesystem::absolute(AFile).string();
    };
    paths.CommandLine = {line.Https, absolute(line.CertificateFile), absolute(line.PrivateKeyFile)};
    return line.Headless ? qv::RunHeadless(paths) : qv::RunGui(argc, argv, paths);
  } catch (const qv::Exception& e) {
    std::fprintf(stderr, "quorvel-server: %s: %s\n", e.ClassName().c_str(), e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-server: %s\n", e.what());
    return 1;
  }
}
