#include "app/command_line.h"

#include <string_view>

namespace qv {
namespace {

// The toolkit's own options (Qt's QGuiApplication, QApplication and X11 platform), each
// with whether a value follows. Qt takes them with one dash or two.
struct TToolkitOption {
  std::string_view Name;
  bool TakesValue;
};

constexpr TToolkitOption kToolkitOptions[] = {
    {"display", true},       {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},        {"qwindowgeometry", true},
    {"geometry", true},      {"qwindowtitle", true},  {"title", true},
    {"qwindowicon", true},   {"icon", true},          {"session", true},
    {"style", true},         {"stylesheet", true},    {"name", true},
    {"visual", true},        {"qmljsdebugger", true}, {"reverse", false},
    {"testability", false},  {"widgetcount", false},  {"nograb", false},
    {"dograb", false},       {"sync", false},
};

const TToolkitOption* ToolkitOption(std::string_view AArg) {
  if (AArg.size() < 2 || AArg[0] != '-') return nullptr;
  std::string_view name = AArg.substr(AArg[1] == '-' ? 2 : 1);
  for (const TToolkitOption& option : kToolkitOptions) {
    if (name == option.Name) return &option;
    // -style=fusion and the like carry their value in the same argument.
    if (option.TakesValue && name.size() > option.Name.size() &&
        name.substr(0, option.Name.size()) == option.Name && name[option.Name.size()] == '=')
      return &option;
  }
  return nullptr;
}

TCommandLine Misused(TCommandLine ALine, std::string AError) {
  ALine.Action = TCommandAction::Misused;
  ALine.Error = std::move(AError);
  return ALine;
}

}  // namespace

TCommandLine ParseCommandLine(int AArgc, const char* const* AArgv) {
  TCommandLine line;
  for (int i = 1; i < AArgc; ++i) {
    const std::string_view arg = AArgv[i];
    if (arg == "--help" || arg == "-h") {
      line.Action = TCommandAction::Help;
      return line;
    }
    if (arg == "--version") {
      line.Action = TCommandAction::Version;
      return line;
    }
    if (arg == "--headless") line.Headless = true;
  }
  for (int i = 1; i < AArgc; ++i) {
    const std::string_view arg = AArgv[i];
    if (arg == "--headless") continue;
    std::string* file = arg == "--settings"      ? &line.SettingsFile
                        : arg == "--certificate" ? &line.CertificateFile
                        : arg == "--private-key" ? &line.PrivateKeyFile
                                                 : nullptr;
    if (file) {
      if (i + 1 == AArgc) return Misused(line, std::string(arg) + " needs a file name");
      *file = AArgv[++i];
      continue;
    }
    if (arg == "--https") {
      line.Https = true;
      continue;
    }
    const TToolkitOption* toolkit = line.Headless ? nullptr : ToolkitOption(arg);
    if (!toolkit) {
      const bool option = arg.size() > 1 && arg[0] == '-';
      return Misused(line,
                     (option ? "unknown option " : "unexpected argument ") + std::string(arg));
    }
    if (toolkit->TakesValue && arg.find('=') == std::string_view::npos) {
      if (i + 1 == AArgc) return Misused(line, std::string(arg) + " needs a value");
      ++i;
    }
  }
  return line;
}

}  // namespace qv
