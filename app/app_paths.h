#pragma once
// Where the program finds its pages and keeps its settings. A program run from its build or
// unpacked folder keeps everything next to itself. An installed program cannot write next to
// itself: run from the install prefix's bin folder, it serves the installed data folder and
// keeps its settings file and Debug folder in the user's configuration folder.

#include <string>

namespace qv {

struct TInstallDirs {
  std::string BinDir;   // where the installed program lies
  std::string DataDir;  // the installed pages
};

// Settings given on the command line; they take the place of the file's values.
struct TCommandLineSettings {
  bool Https = false;           // --https
  std::string CertificateFile;  // --certificate FILE, absolute
  std::string PrivateKeyFile;   // --private-key FILE, absolute
};

struct TAppPaths {
  std::string ProgramFile;   // full path of the running program
  std::string DocumentDir;   // document and template folder, ending in "/"
  std::string SettingsFile;  // the settings file
  std::string StateDir;      // parent of the Debug folder, ending in "/"
  bool Installed = false;    // StateDir is the user's configuration folder
  TCommandLineSettings CommandLine;
};

// The paths for a program file. AConfigHome is $XDG_CONFIG_HOME (or ~/.config).
TAppPaths AppPathsFor(const std::string& AProgramFile, const TInstallDirs& AInstall,
                      const std::string& AConfigHome);

// The paths of this process, with the install folders fixed at build time.
TAppPaths CurrentAppPaths();

// Makes StateDir when it is the user's configuration folder (mode 0700), so the settings can
// be written there. A failure shows later, when the settings are written.
void PrepareStateDir(const TAppPaths& APaths);

}  // namespace qv
