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
    "Usage: quorvel-server [--headless] [--settings FILE]\n"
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
    "  --help           show this text\n"
    "\n"
    "Settings file (INI, section [Data]): User, Password (stored protected), Port (80),\n"
    "Authentication (None, Digest or NTLM), AutoStart (0 or 1), NtlmUserFile, Clipboard\n"
    "(Both, ToDesktop, ToBrowser or None).\n"
    "Browsers open http://HOST:PORT/ to see and operate the desktop.\n";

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
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) continue;
    if (std::strcmp(argv[i], "--settings") == 0) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "quorvel-server: --settings needs a file name\n%s", kUsage);
        return 2;
      }
      settingsFile = std::filesystem::absolute(argv[++i]).string();
    } else if (headless) {
      std::fprintf(stderr, "quorvel-server: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    // Without --headless, other options are the toolkit's (-display, -style, ...).
  }
  try {
    qv::TAppPaths paths = qv::CurrentAppPaths();
    if (!settingsFile.empty()) paths.SettingsFile = settingsFile;
    return headless ? qv::RunHeadless(paths) : qv::RunGui(argc, argv, paths);
  } catch (const qv::Exception& e) {
    std::fprintf(stderr, "quorvel-server: %s: %s\n", e.ClassName().c_str(), e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-server: %s\n", e.what());
    return 1;
  }
}
