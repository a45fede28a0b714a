// What the scripted test-server programs share: their line protocol on stdout and the
// commands that stage windows on a scripted desktop.
#pragma once

#include <istream>
#include <string>

#include "platform/scripted/scripted_desktop.h"
#include "web/server_engine.h"

namespace qv::test {

// Writes one line to stdout, flushed; safe from the engine's threads (status lines).
void SayLine(const std::string& ALine);

// Starts AEngine on a free port and says "port N" once it listens.
void StartAndSayPort(TServerEngine& AEngine);

// Runs ACommand when it stages the desktop, reading its arguments from AArgs:
//   window L T R B          -> window HANDLE
//   fill HANDLE L T R B RRGGBB -> done
// False for any other command.
bool RunDesktopCommand(const std::string& ACommand, std::istream& AArgs, TServerEngine& AEngine,
                       TScriptedDesktop& ADesktop);

}  // namespace qv::test
