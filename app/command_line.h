#pragma once
// The program's command line: its own options, and in the window mode the toolkit's own
// (-display, -style, ...), which are left for the toolkit. Anything else is a usage error,
// found before a window, a server or the settings file is touched.

#include <string>

namespace qv {

enum class TCommandAction {
  Run,      // start the program (window mode or headless)
  Help,     // print the usage on standard output, exit 0
  Version,  // print "quorvel-server <version>", exit 0
  Misused,  // print Error and the usage on standard error, exit 2
};

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  bool Headless = false;
  std::string SettingsFile;     // as given; empty: the default settings file
  bool Https = false;           // --https
  std::string CertificateFile;  // --certificate FILE, as given
  std::string PrivateKeyFile;   // --private-key FILE, as given
  std::string Error;            // for Misused: what was wrong, one line
};

TCommandLine ParseCommandLine(int AArgc, const char* const* AArgv);

}  // namespace qv
