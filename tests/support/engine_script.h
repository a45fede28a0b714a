// What the scripted test-server programs share: their line protocol on stdin and stdout,
// and the commands that stage windows on a scripted desktop.
#pragma once

#include <functional>
#include <istream>
#include <string>

#include "platform/scripted/scripted_desktop.h"
#include "web/server_engine.h"

namespace qv::test {

// Writes one line to stdout, flushed; safe from the engine's threads (status lines).
void SayLine(const std::string& ALine);

// Starts AEngine on a free port and says "port N" once it listens.
void StartAndSayPort(TServerEngine& AEngine, TStartOptions AOptions = {});

// What a program does with a command of its own: answers it and says true, or says false
// for a command it does not know. AArgs holds the words after the command, ALine all of it.
using TCommandHandler =
    std::function<bool(const std::string& ACommand, std::istream& AArgs, const std::string& ALine)>;

// Answers the commands on stdin until "quit" or the end of input. Without ADesktop (null)
// every command goes to AOther; with it, these stage ADesktop on the engine thread:
//   window L T R B             -> window HANDLE
//   fill HANDLE L T R B RRGGBB -> done
//   rows HANDLE L T R B SEED   -> done (row y coloured SEED * 65536 + y)
//   scroll HANDLE L T R B DY   -> done (the rectangle's pixels moved DY rows down)
//   noise HANDLE L T R B       -> done   (pseudo-random pixels: nothing compresses them)
// A command nobody knows gets "error unknown command".
void RunCommands(TServerEngine& AEngine, TScriptedDesktop* ADesktop, const TCommandHandler& AOther);

}  // namespace qv::test
