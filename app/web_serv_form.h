#pragma once
// The control window: a small fixed-size dialog that sets the port, the authentication mode
// with its user name and password, and the auto-start choice, starts and stops the server,
// and lives in the notification area. It runs on the GUI thread; the server, the capture
// engine and the mouse injection run on the engine thread of TServerEngine, which takes
// Start and Stop from here and sends its status lines and outcomes back as queued calls.

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "app/app_paths.h"
#include "app/settings.h"
#include "web/server_engine.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QSystemTrayIcon;

namespace qv {

class TPasswordStarStyle;

class TWebServForm : public QDialog {
  Q_OBJECT

 public:
  // Builds the program's state (FormCreate): the engine with its capture engine, the
  // settings loaded into the controls, the tray mode, and the start when auto-start is set.
  TWebServForm(const TAppPaths& APaths, IDesktop& ADesktop, IMouseSink& AMouseSink, IClock& AClock,
               QWidget* AParent = nullptr);
  ~TWebServForm() override;

  // Makes the tray icon visible and decides whether the window is shown when the message
  // loop starts.
  void SetTrayMode(bool AHidden);
  // The one way the status line changes; holds the status lock meanwhile.
  void SetStatus(const QString& AText);
  // The whole status text (the panel may show it cut).
  QString StatusText() const;
  // Whether the program entry shows the window: as SetTrayMode decided, and always when no
  // tray host is there to bring a hidden window back.
  bool ShowMainForm() const;
  bool ForceClose() const { return FForceClose; }
  const std::string& IniFileName() const { return FIniFileName; }
  TServerEngine& HttpServer() { return *HttpServer1; }
  // The values as loaded and edited (the read-only keys as the file gave them).
  const TSettings& Settings() const { return FSettings; }

  // Exit, as the tray menu's Exit does; also taken at the end of the desktop session and on
  // SIGINT, SIGTERM and SIGHUP.
  void actExitExecute();
  // Writes the settings the dialog holds now (the settings object is kept up to date on every
  // edit, so this is safe to call when the toolkit is about to end the process).
  void SaveSettings(bool ASilent);

  // The controls, by the names the dialog's texts use.
  QFrame* ToolsPanel = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* edPort = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* chkAutoStart = nullptr;
  QCheckBox* chkHttps = nullptr;  // "Use HTTPS": the scheme of the next start
  QRadioButton* rbAuthNTLM = nullptr;
  QRadioButton* rbAuthDigest = nullptr;
  QRadioButton* rbAuthNone = nullptr;
  QLabel* lblUser = nullptr;
  QLineEdit* edUser = nullptr;
  QLabel* lblPassword = nullptr;
  QLineEdit* edPassword = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QAction* actStart = nullptr;
  QAction* actStop = nullptr;
  QAction* actExit = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;
  QMenu* PopupMenu1 = nullptr;

 signals:
  // A start attempt has been handled completely (status shown, settings saved or not).
  void StartAttemptHandled(int AOutcome);
  // The server stopped and the controls follow.
  void ServerStopped();
  // The window closed through Exit: the program ends its message loop.
  void MainFormClosed();

 protected:
  void closeEvent(QCloseEvent* AEvent) override;
  // Escape closes the window the same way as its close button.
  void reject() override;

 private:
  void BuildControls();
  void BuildActionsAndTray();
  void FormCreate(const TAppPaths& APaths, IDesktop& ADesktop, IMouseSink& AMouseSink,
                  IClock& AClock);
  void FormCloseQuery(QCloseEvent* AEvent);
  void FormClose();
  void actStartExecute();
  void actStopExecute();
  void TrayIcon1DblClick();
  // Shows the window in front, also out of the minimised state.
  void RestoreWindow();
  void HttpServer1ServerStarted();
  void HttpServer1ServerStopped();
  void StartAttemptEnded(const TStartResult& AResult);
  void LoadSettings();
  // Copies the controls into the settings object and the engine's authentication snapshot.
  void ControlsEdited();

  std::unique_ptr<TPasswordStarStyle> FPasswordStyle;
  std::string FIniFileName;
  QString FStatusText;
  TSettings FSettings;
  TCommandLineSettings FCommandLine;
  bool FForceClose = false;
  bool FShowMainForm = true;
  bool FClosed = false;
  std::unique_ptr<TServerEngine> HttpServer1;
};

}  // namespace qv
