// The server engine over the scripted desktop, for the authentication tests with real clients.
// Its clock is the system's plus an offset the test can move, so a Digest nonce can age a
// minute without waiting.
//
//   qv-auth-test-server DOCDIR [CERTDIR]
// With CERTDIR the port serves HTTPS with the certificate made there (quorvel-server.crt).
// Prints "port N" once listening on a free loopback-reachable port, "status TEXT" for every
// status line, and answers one line per command on stdin:
//   auth MODE<TAB>USER<TAB>PASSWORD<TAB>USERFILE  -> done   (MODE None, Digest or NTLM)
//   advance MS                                     -> done   (moves the clock forward)
//   window L T R B                                 -> window HANDLE
//   fill HANDLE L T R B RRGGBB                     -> done
//   passes                                         -> passes N (capture passes so far)
//   mouse                                          -> mouse N  (mouse events so far)
//   quit
#include <atomic>
#include <iostream>
#include <istream>
#include <string>

#include "platform/clock.h"
#include "platform/scripted/recording_mouse_sink.h"
#include "platform/scripted/scripted_desktop.h"
#include "tests/support/engine_script.h"
#include "web/auth/auth_settings.h"
#include "web/server_engine.h"

namespace {

using qv::test::SayLine;

class TOffsetClock : public qv::IClock {
 public:
  qv::TDateTime Now() const override {
    return qv::TSystemClock::Instance().Now() + FOffsetDays.load();
  }
  void AdvanceMs(int64_t AMs) { FOffsetDays = FOffsetDays.load() + AMs / 86400000.0; }

 private:
  std::atomic<double> FOffsetDays{0};
};

// Every capture pass starts with an enumeration of the windows.
class TCountingDesktop : public qv::TScriptedDesktop {
 public:
  std::vector<qv::TTopWindow> EnumTopWindows() override {
    ++FEnumerations;
    return TScriptedDesktop::EnumTopWindows();
  }
  std::atomic<int> FEnumerations{0};
};

class TCountingMouse : public qv::TRecordingMouseSink {
 public:
  void MouseEvent(int32_t AX, int32_t AY, qv::TMouseButton AButton, bool APress) override {
    ++FEvents;
    TRecordingMouseSink::MouseEvent(AX, AY, AButton, APress);
  }
  std::atomic<int> FEvents{0};
};

qv::TAuthMode ModeOf(const std::string& AWord) {
  if (AWord == "Digest") return qv::TAuthMode::Digest;
  if (AWord == "NTLM") return qv::TAuthMode::Ntlm;
  return qv::TAuthMode::None;
}

std::vector<std::string> SplitTabs(const std::string& AText) {
  std::vector<std::string> out(1);
  for (char c : AText) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: qv-auth-test-server DOCDIR [CERTDIR]\n";
    return 2;
  }
  TCountingDesktop desktop;
  TCountingMouse mouse;
  TOffsetClock clock;
  qv::TServerEngineCallbacks callbacks;
  callbacks.OnStatus = [](const std::string& s) { SayLine("status " + s); };
  qv::TServerEngine engine(desktop, mouse, clock, argv[1], "", "", callbacks, {},
                           qv::TServerPeriods::FromEnvironment());
  qv::TStartOptions options;
  if (argc == 3) {
    options.Tls.Enabled = true;
    options.Tls.MadeDir = argv[2];
  }
  qv::test::StartAndSayPort(engine, options);

  qv::test::RunCommands(
      engine, &desktop, [&](const std::string& cmd, std::istream& in, const std::string& line) {
        if (cmd == "auth") {
          auto fields = SplitTabs(line.substr(line.find(' ') + 1));
          fields.resize(4);
          engine.SetAuthSettings({ModeOf(fields[0]), fields[1], fields[2], fields[3]});
          SayLine("done");
        } else if (cmd == "advance") {
          int64_t ms = 0;
          in >> ms;
          clock.AdvanceMs(ms);
          SayLine("done");
        } else if (cmd == "passes") {
          SayLine("passes " + std::to_string(desktop.FEnumerations.load()));
        } else if (cmd == "mouse") {
          SayLine("mouse " + std::to_string(mouse.FEvents.load()));
        } else {
          return false;
        }
        return true;
      });
  return 0;
}
