#include "app/gui.h"

#include <QApplication>
#include <cstdlib>

#include "app/app_icon.h"
#include "app/clipboard_setup.h"
#include "app/exit_signals.h"
#include "app/web_serv_form.h"
#include "platform/clock.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_key_sink.h"
#include "platform/x11/x11_mouse_sink.h"

namespace qv {
namespace {

// When the X display goes away, the toolkit ends the process with exit(): the settings are
// saved on the way out. Cleared once the window has closed normally.
TWebServForm* GLiveForm = nullptr;

void SaveOnToolkitExit() {
  if (GLiveForm) GLiveForm->SaveSettings(true);
}

}  // namespace

int RunGui(int AArgc, char** AArgv, const TAppPaths& APaths) {
  BlockExitSignals();
  PrepareStateDir(APaths);
  // The desktop first: without a display this fails with a plain message instead of the
  // toolkit's abort.
  TX11Desktop desktop;
  TX11MouseSink mouseSink;
  TX11KeySink keySink;
  QApplication app(AArgc, AArgv);
  QApplication::setApplicationName("quorvel-server");
  QApplication::setApplicationDisplayName("Quorvel Server");
  QApplication::setWindowIcon(AppIcon());
  // Closing the window only hides it; the program ends through Exit.
  QApplication::setQuitOnLastWindowClosed(false);

  TSystemClock clock;
  // Made before the form, whose engine uses it until its end.
  std::unique_ptr<IClipboard> clipboard;
  TWebServForm form(APaths, desktop, mouseSink, clock);
  // Right after the form is made, so that the first requests of an auto-start find it.
  form.HttpServer().SetKeySink(&keySink);
  clipboard = OpenClipboard(
      form.Settings().Clipboard, form.Settings().ClipboardValueRefused,
      [&form](const std::string& ALine) { form.SetStatus(QString::fromStdString(ALine)); });
  form.HttpServer().SetClipboard(clipboard.get(), form.Settings().Clipboard);
  QObject::connect(&form, &TWebServForm::MainFormClosed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  QObject::connect(&form, &TWebServForm::MainFormClosed, [] { GLiveForm = nullptr; });
  TExitSignals exitSignals;
  QObject::connect(&exitSignals, &TExitSignals::Received, &form, &TWebServForm::actExitExecute);
  GLiveForm = &form;
  std::atexit(SaveOnToolkitExit);

  if (form.ShowMainForm()) form.show();
  int status = QApplication::exec();
  GLiveForm = nullptr;
  return status;
}

}  // namespace qv
