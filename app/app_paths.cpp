#include "app/app_paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/errors.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string WithSlash(const fs::path& ADir) {
  std::string s = ADir.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

}  // namespace

TAppPaths AppPathsFor(const std::string& AProgramFile, const TInstallDirs& AInstall,
                      const std::string& AConfigHome) {
  fs::path program(AProgramFile);
  fs::path iniName = program.filename();
  iniName.replace_extension(".ini");
  TAppPaths paths;
  paths.ProgramFile = AProgramFile;
  fs::path programDir = program.parent_path();
  std::error_code ec;
  paths.Installed = !AInstall.BinDir.empty() && fs::equivalent(programDir, AInstall.BinDir, ec);
  if (paths.Installed) {
    paths.DocumentDir = WithSlash(AInstall.DataDir);
    paths.StateDir = WithSlash(fs::path(AConfigHome) / "quorvel-server");
  } else {
    paths.DocumentDir = WithSlash(programDir);
    paths.StateDir = paths.DocumentDir;
  }
  paths.SettingsFile = paths.StateDir + iniName.string();
  return paths;
}

TAppPaths CurrentAppPaths() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw EPlatformError("Cannot read /proc/self/exe: " + ec.message());
  return AppPathsFor(exe.string(), TInstallDirs{QV_INSTALL_BINDIR, QV_INSTALL_DATADIR},
                     ConfigHome());
}

void PrepareStateDir(const TAppPaths& APaths) {
  if (!APaths.Installed) return;
  fs::path dir(APaths.StateDir);
  fs::path sofar;
  for (const auto& part : dir) {
    sofar /= part;
    mkdir(sofar.c_str(), 0700);
  }
}

}  // namespace qv
