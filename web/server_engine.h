#pragma once
// The HTTP server and the capture engine on one engine thread.
//
// Threads: the constructor starts the engine thread (one Asio io_context). Every request,
// capture pass, frame document, image cache access and mouse injection runs there, one at a
// time. Start and Stop may be called from any thread: they only hand the work to the engine
// thread and return at once. Every callback below runs on the engine thread; a GUI marshals
// it to its own thread.
//
// Who does what:
// - This class composes every status text of the server lifecycle and passes it to the
//   status callback (see the texts next to TStartOutcome), and so do the authentication
//   reports. The caller only shows or prints it.
// - The outcome callbacks tell the caller what to do next (enable/disable its controls,
//   save the settings, exit). Saving the settings after a start attempt is the caller's
//   job, as are the settings file and the port box.
//
// The idle sweep of connections runs from construction on, listening or not.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/key_sink.h"
#include "platform/mouse_sink.h"
#include "web/clipboard_mode.h"
#include "web/server_periods.h"
#include "web/server_settings.h"
#include "web/start_options.h"

namespace qv {

class TMirrorManager;
struct TAuthSettings;

// How a start attempt ended.
enum class TStartOutcome {
  // Listening. Status: "Listening on port <port>".
  Started,
  // The port is taken (EADDRINUSE). Status: "**** Port <port> already used by another
  // application ****". The settings are not saved after this one.
  AddressInUse,
  // Not allowed to listen on the port (EACCES, a port below 1024 without privileges).
  // Status: "**** ESocketException: <message> ****", the message saying that ports below
  // 1024 need privileges and suggesting 8080. The settings are saved as after any failure.
  PermissionDenied,
  // Any other failure (a port text that is not a port number, a certificate that cannot be
  // used: ETlsError, ...). Status: "**** <class name>: <message> ****". The settings are
  // saved.
  Failed,
};

struct TStartResult {
  TStartOutcome Outcome = TStartOutcome::Failed;
  std::string Port;  // the port text, trimmed, as the status texts show it
  // When Started: the TCP port listened on (for "0", the free port the system picked).
  uint16_t BoundPort = 0;
  // For the failures: the error's class name and message (empty when Started).
  std::string ClassName;
  std::string Message;
};

struct TServerEngineCallbacks {
  // Every status line (lifecycle and authentication reports).
  std::function<void(const std::string& AText)> OnStatus;
  // After every Start, with its outcome (the status line has been sent just before).
  std::function<void(const TStartResult& AResult)> OnStartResult;
  // After Stop closed a listening socket (status "Server stopped" sent just before).
  std::function<void()> OnStopped;
};

class TServerEngine {
 public:
  // ADocumentDir: the program's folder, document and template folder (with or without a
  // trailing "/"). ASettingsPath and AProgramPath are never served, whatever folder they are
  // in. ADebugParentDir: where the Debug folder lies when not in ADocumentDir (an installed
  // program keeps it in the user's configuration folder); the engine empties it of the files
  // of an earlier run. Makes the one TMirrorManager, dumping into that Debug folder, and sets
  // its UseJpeg, UseCanvas and EmbeddedImage to true. APeriods: the server's periods (the program
  // passes TServerPeriods::FromEnvironment()). The references must outlive the engine.
  TServerEngine(IDesktop& ADesktop, IMouseSink& AMouseSink, IClock& AClock,
                std::string ADocumentDir, std::string ASettingsPath, std::string AProgramPath,
                TServerEngineCallbacks ACallbacks, std::string ADebugParentDir = {},
                const TServerPeriods& APeriods = {});
  // Closes the listening socket and every connection (no "Server stopped" report), then
  // ends the engine thread. Must not be called from the engine thread (i.e. not from a
  // callback).
  ~TServerEngine();
  TServerEngine(const TServerEngine&) = delete;
  TServerEngine& operator=(const TServerEngine&) = delete;

  // Listens on 0.0.0.0 at APortText with blanks and control characters removed at both
  // ends. Reports through OnStatus, then OnStartResult. "0" picks a free port (tests; see
  // BoundPort). Starting while listening first closes the old socket and its connections.
  // With AOptions.Tls.Enabled the port serves HTTPS, and the certificate's SHA-256
  // fingerprint is printed on standard error.
  void Start(const std::string& APortText, TStartOptions AOptions = {});
  // Closes the listening socket and every open connection (waiting /json requests end
  // without an answer); when a socket was listening, reports "Server stopped" and
  // OnStopped.
  void Stop();

  // The authentication inputs (mode, user, password); read afresh at every request.
  // Thread-safe; call it on every edit.
  void SetAuthSettings(const TAuthSettings& ASettings);

  // Keys and the wheel (/keyboard, /wheel) are injected through AKeySink from the next
  // request on; without one those paths get the static-file answer. Waits for the engine
  // thread, so it must not be called from there. AKeySink must outlive the engine.
  void SetKeySink(IKeySink* AKeySink);

  // The desktop's clipboard is carried over /clipboard in the directions of AMode from the
  // next request on; without one (or with None) that path gets the static-file answer and
  // every POST stays 404. A GET of it waits at most the period ClipboardWait; a text the
  // desktop refuses is reported through OnStatus (without the text). Waits for the
  // engine thread, so it must not be called from there. AClipboard must outlive the engine.
  void SetClipboard(IClipboard* AClipboard, TClipboardMode AMode);

  // The TCP port actually listened on, 0 when not listening. Thread-safe.
  uint16_t BoundPort() const;

  // Runs AWork on the engine thread and waits for it (tests reach the mirror manager this
  // way). Must not be called from the engine thread.
  void RunOnEngine(const std::function<void()>& AWork);
  // The one mirror manager; touch it only on the engine thread (RunOnEngine).
  TMirrorManager& MirrorManager();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace qv
