#pragma once
// What the control window tests stand on: a program folder of their own (settings file,
// client page), a free port, curl as the browser, and the real X11 desktop of the test's
// Xvfb.

#include <QString>
#include <memory>
#include <string>

#include "app/app_paths.h"
#include "app/web_serv_form.h"
#include "platform/clock.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_mouse_sink.h"

namespace qv::test {

class TFormFixture {
 public:
  TFormFixture();
  ~TFormFixture();
  TFormFixture(const TFormFixture&) = delete;
  TFormFixture& operator=(const TFormFixture&) = delete;

  const TAppPaths& Paths() const { return FPaths; }
  // A settings file that cannot be written: its folder would lie below a regular file.
  void UseUnwritableSettings();
  void WriteSettings(const std::string& AContent) const;
  bool SettingsExist() const;
  std::string Settings() const;
  std::string Stored(const std::string& AKey) const;
  // Makes the control window, as the program entry does.
  TWebServForm& MakeForm();
  TWebServForm& Form() { return *FForm; }
  // Waits for the next start attempt to be handled; its outcome, or -1 after 10 s.
  int WaitForStart();
  bool WaitForStop();

 private:
  std::string FDir;
  TAppPaths FPaths;
  TX11Desktop FDesktop;
  TX11MouseSink FMouseSink;
  TSystemClock FClock;
  std::unique_ptr<TWebServForm> FForm;
};

// A TCP port nobody listens on right now.
int FreePort();
// The HTTP status code of a GET of "/" on the port, 0 when nothing answered. AUserPassword
// "user:password" makes curl answer a Digest challenge.
int HttpStatus(int APort, const std::string& AUserPassword = {});

}  // namespace qv::test
