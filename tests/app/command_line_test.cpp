// What the command line asks for, before anything else runs.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

struct TCase {
  std::vector<const char*> Args;
  TCommandAction Action;
  bool Headless;
  const char* SettingsFile;
  const char* Error;
};

TEST(CommandLine, OwnToolkitAndUnknownOptions) {
  using A = TCommandAction;
  const TCase cases[] = {
      {{}, A::Run, false, "", ""},
      {{"--headless", "--settings", "s.ini"}, A::Run, true, "s.ini", ""},
      {{"--version"}, A::Version, false, "", ""},
      {{"--headless", "--bogus", "--version"}, A::Version, true, "", ""},
      {{"-h"}, A::Help, false, "", ""},
      // The toolkit's own options stay accepted in the window mode, values and all.
      {{"-display", ":3", "-style=fusion", "--platform", "xcb", "-reverse"}, A::Run, false, "", ""},
      {{"-style", "fusion", "--settings", "x.ini"}, A::Run, false, "x.ini", ""},
      // Anything else is refused, in the window mode exactly as with --headless.
      {{"--bogus"}, A::Misused, false, "", "unknown option --bogus"},
      {{"--headless", "--bogus"}, A::Misused, true, "", "unknown option --bogus"},
      {{"-displayx", ":3"}, A::Misused, false, "", "unknown option -displayx"},
      {{"stray"}, A::Misused, false, "", "unexpected argument stray"},
      {{"--headless", "-display", ":3"}, A::Misused, true, "", "unknown option -display"},
      {{"-display"}, A::Misused, false, "", "-display needs a value"},
      {{"--settings"}, A::Misused, false, "", "--settings needs a file name"},
  };
  for (const TCase& c : cases) {
    std::vector<const char*> argv{"quorvel-server"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    std::string shown;
    for (const char* a : c.Args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.Action, c.Action);
    EXPECT_EQ(line.Headless, c.Headless);
    EXPECT_EQ(line.SettingsFile, c.SettingsFile);
    EXPECT_EQ(line.Error, c.Error);
  }
}

}  // namespace
}  // namespace qv
