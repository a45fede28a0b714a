#include "app/headless.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/clipboard_setup.h"
#include "app/settings.h"
#include "app/status_text.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_key_sink.h"
#include "platform/x11/x11_mouse_sink.h"
#include "web/server_engine.h"
#include "web/server_status.h"

namespace qv {
namespace {

std::mutex GConsoleLock;

void PrintLine(const std::string& AText) {
  std::lock_guard lock(GConsoleLock);
  std::string line = AText + "\n";
  // One write per line, so lines from two threads never mix.
  ssize_t unused = write(STDERR_FILENO, line.data(), line.size());
  (void)unused;
}

void SaveAfterStart(const TSettings& ASettings) {
  try {
    ASettings.SaveSettings(false);
  } catch (const Exception& e) {
    PrintLine(e.Message());
  }
}

}  // namespace

int RunHeadless(const TAppPaths& APaths) {
  // A bad value stops the program before it touches anything.
  const TServerPeriods periods = TServerPeriods::FromEnvironment();
  // Signals are taken by sigwait below; blocked before any thread starts, so every thread
  // inherits the mask and none of them is interrupted.
  sigset_t exitSignals;
  sigemptyset(&exitSignals);
  sigaddset(&exitSignals, SIGINT);
  sigaddset(&exitSignals, SIGTERM);
  sigaddset(&exitSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &exitSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  PrepareStateDir(APaths);
  TSettings settings(APaths.SettingsFile);
  settings.LoadSettings();
  settings.ApplyCommandLine(APaths.CommandLine);

  TX11Desktop desktop;
  TX11MouseSink mouseSink;
  TX11KeySink keySink;
  TSystemClock clock;
  // Before the engine, which uses it until its end.
  std::unique_ptr<IClipboard> clipboard =
      OpenClipboard(settings.Clipboard, settings.ClipboardValueRefused, PrintLine);
  std::promise<TStartResult> started;
  TServerEngineCallbacks callbacks;
  callbacks.OnStatus = PrintLine;
  callbacks.OnStartResult = [&started](const TStartResult& AResult) {
    // Only the first start is ours; the engine never starts again by itself.
    try {
      started.set_value(AResult);
    } catch (const std::future_error&) {
    }
  };
  TServerEngine engine(desktop, mouseSink, clock, APaths.DocumentDir, APaths.SettingsFile,
                       APaths.ProgramFile, std::move(callbacks), APaths.StateDir, periods);
  engine.SetAuthSettings(settings.AuthSettings());
  engine.SetKeySink(&keySink);
  engine.SetClipboard(clipboard.get(), settings.Clipboard);
  engine.Start(settings.Port, settings.StartOptions());
  TStartResult result = started.get_future().get();
  if (result.Outcome != TStartOutcome::AddressInUse) {
    settings.SetServerPort(result.Port);
    SaveAfterStart(settings);
  }
  if (result.Outcome != TStartOutcome::Started) return 1;
  if (settings.Authentication == TAuthMode::None)
    PrintLine(NoAuthenticationWarning(ListeningPort(result)));

  // Without its X server the program can do nothing more: it says so, ends the viewers'
  // waits, saves and exits with a failure, as an Exit would, instead of serving a dead desktop.
  std::atomic<bool> xLost = false, exiting = false;
  std::thread xWatch([&] {
    while (!exiting) {
      if (desktop.ConnectionLost()) {
        xLost = true;
        kill(getpid(), SIGTERM);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  int sig = 0;
  while (sigwait(&exitSignals, &sig) != 0) {
  }
  exiting = true;
  xWatch.join();
  if (xLost) {
    const char* display = std::getenv("DISPLAY");
    PrintLine(std::string("**** The X server ") + (display ? display : "") +
              " closed the connection: Quorvel Server exits ****");
    engine.Stop();
  }
  settings.SaveSettings(true);
  return xLost ? 1 : 0;
}

}  // namespace qv
