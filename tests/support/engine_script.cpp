#include "tests/support/engine_script.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace qv::test {

namespace {

std::mutex gOutLock;

bool RunDesktopCommand(const std::string& ACommand, std::istream& AArgs, TServerEngine& AEngine,
                       TScriptedDesktop& ADesktop) {
  if (ACommand == "window") {
    TRect r;
    AArgs >> r.Left >> r.Top >> r.Right >> r.Bottom;
    TWindowId h = 0;
    AEngine.RunOnEngine([&] { h = ADesktop.AddWindow(r); });
    SayLine("window " + std::to_string(h));
    return true;
  }
  if (ACommand == "fill") {
    TWindowId h;
    TRect r;
    std::string colour;
    AArgs >> h >> r.Left >> r.Top >> r.Right >> r.Bottom >> colour;
    auto c = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
    AEngine.RunOnEngine([&] { ADesktop.Fill(h, r, c); });
    SayLine("done");
    return true;
  }
  if (ACommand == "rows") {
    // Each row of the rectangle a colour of its own, SEED * 65536 + y: text whose lines all
    // differ, as a scroll test needs.
    TWindowId h;
    TRect r;
    uint32_t seed = 0;
    AArgs >> h >> r.Left >> r.Top >> r.Right >> r.Bottom >> seed;
    AEngine.RunOnEngine([&] {
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        ADesktop.Fill(h, TRect{r.Left, y, r.Right, y + 1},
                      ((seed << 16) | static_cast<uint32_t>(y)) & 0xFFFFFF);
    });
    SayLine("done");
    return true;
  }
  if (ACommand == "scroll") {
    // The rectangle's pixels move by DY rows (up when negative), as a terminal scrolls; the
    // rows they leave keep what they showed.
    TWindowId h;
    TRect r;
    int32_t dy = 0;
    AArgs >> h >> r.Left >> r.Top >> r.Right >> r.Bottom >> dy;
    AEngine.RunOnEngine([&] {
      TBitmap& pixels = ADesktop.Pixels(h);
      const TBitmap before = pixels;
      pixels.CopyRect(before, r, r.Left, r.Top + dy);
    });
    SayLine("done");
    return true;
  }
  if (ACommand == "noise") {
    TWindowId h;
    TRect r;
    AArgs >> h >> r.Left >> r.Top >> r.Right >> r.Bottom;
    AEngine.RunOnEngine([&] {
      uint32_t seed = 1;
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) {
          seed = seed * 1664525u + 1013904223u;
          ADesktop.SetPixel(h, x, y, seed >> 8);
        }
    });
    SayLine("done");
    return true;
  }
  return false;
}

}  // namespace

void SayLine(const std::string& ALine) {
  std::lock_guard<std::mutex> lock(gOutLock);
  std::cout << ALine << std::endl;
}

void StartAndSayPort(TServerEngine& AEngine, TStartOptions AOptions) {
  AEngine.Start("0", std::move(AOptions));
  while (AEngine.BoundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SayLine("port " + std::to_string(AEngine.BoundPort()));
}

void RunCommands(TServerEngine& AEngine, TScriptedDesktop* ADesktop,
                 const TCommandHandler& AOther) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "quit") break;
    if (ADesktop && RunDesktopCommand(cmd, in, AEngine, *ADesktop)) continue;
    if (!AOther(cmd, in, line)) SayLine("error unknown command");
  }
}

}  // namespace qv::test
