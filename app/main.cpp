// quorvel-server: shares this X11 desktop with web browsers.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "app/app_paths.h"
#include "app/gui.h"
#include "app/headless.h"
#include "platform/errors.h"

namespace {

const char* const kUsage =
    "Usage: quorvel-server [--headless] [--settings FILE] [--https] [--certificate FILE]\n"
    "                      [--private-key FILE]\n"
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
    "\n"
    "Settings file (INI, section [Data]): User, Password (stored protected), Port (80),\n"
    "Authentication (None, Digest or NTLM), AutoStart (0 or 1), Https (0 or 1), NtlmUserFile,\n"
    "CertificateFile, PrivateKeyFile, AllowedHosts and AllowedOrigins (comma-separated).\n"
    "Browsers open http://HOST:PORT/ (https://HOST:PORT/ with HTTPS) to see and operate\n"
    "the desktop.\n";

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
  }
  std::string settingsFile;
  qv::TCommandLineSettings commandLine;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) continue;
    std::string* file = std::strcmp(argv[i], "--settings") == 0      ? &settingsFile
                        : std::strcmp(argv[i], "--certificate") == 0 ? &commandLine.CertificateFile
                        : std::strcmp(argv[i], "--private-key") == 0 ? &commandLine.PrivateKeyFile
                                                                     : nullptr;
    if (file) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "quorvel-server: %s needs a file name\n%s", argv[i], kUsage);
        return 2;
      }
      *file = std::filesystem::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--https") == 0) {
      commandLine.Https = true;
    } else if (headless) {
      std::fprintf(stderr, "quorvel-server: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    // Without --headless, other options are the toolkit's (-display, -style, ...).
  }
  try {
    qv::TAppPaths paths = qv::CurrentAppPaths();
    if (!settingsFile.empty()) paths.SettingsFile = settingsFile;
    paths.CommandLine = commandLine;
    return headless ? qv::RunHeadless(paths) : qv::RunGui(argc, argv, paths);
  } catch (const qv::Exception& e) {
    std::fprintf(stderr, "quorvel-server: %s: %s\n", e.ClassName().c_str(), e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-server: %s\n", e.what());
    return 1;
  }
}
