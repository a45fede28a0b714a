#include "app/web_serv_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "app/action_button.h"
#include "app/password_style.h"
#include "app/status_lock.h"

namespace qv {
namespace {

const char* const kTitle = "Quorvel Server";

}  // namespace

TWebServForm::TWebServForm(const TAppPaths& APaths, IDesktop& ADesktop, IMouseSink& AMouseSink,
                           IClock& AClock, QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      FSettings(APaths.SettingsFile) {
  setObjectName("WebServForm");
  setWindowTitle(kTitle);
  // The system font at the pixel height the dialog was laid out for.
  QFont font = QApplication::font();
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(320, 282);
  BuildControls();
  BuildActionsAndTray();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect desk = screen->geometry();
    move(desk.left() + (desk.width() - width()) / 2, desk.top() + (desk.height() - height()) / 2);
  }
  FormCreate(APaths, ADesktop, AMouseSink, AClock);
}

TWebServForm::~TWebServForm() {
  // The engine thread ends before any control it reports to goes away.
  HttpServer1.reset();
}

void TWebServForm::BuildActionsAndTray() {
  actStart = new QAction("Start", this);
  actStart->setObjectName("actStart");
  actStop = new QAction("Stop", this);
  actStop->setObjectName("actStop");
  actStop->setEnabled(false);
  actExit = new QAction("Exit", this);
  actExit->setObjectName("actExit");
  connect(actStart, &QAction::triggered, this, &TWebServForm::actStartExecute);
  connect(actStop, &QAction::triggered, this, &TWebServForm::actStopExecute);
  connect(actExit, &QAction::triggered, this, &TWebServForm::actExitExecute);
  BindButtonToAction(StartButton, actStart);
  BindButtonToAction(StopButton, actStop);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction(actStart);
  PopupMenu1->addAction(actStop);
  PopupMenu1->addSeparator()->setObjectName("N1");
  PopupMenu1->addAction(actExit);

  TrayIcon1 = new QSystemTrayIcon(this);
  TrayIcon1->setObjectName("TrayIcon1");
  TrayIcon1->setToolTip(kTitle);
  TrayIcon1->setContextMenu(PopupMenu1);
  connect(TrayIcon1, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason AReason) {
            if (AReason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
          });

  for (QLineEdit* edit : {edUser, edPassword})
    connect(edit, &QLineEdit::textChanged, this, &TWebServForm::ControlsEdited);
  for (QRadioButton* rb : {rbAuthNTLM, rbAuthDigest, rbAuthNone})
    connect(rb, &QRadioButton::toggled, this, &TWebServForm::ControlsEdited);
  for (QCheckBox* box : {chkAutoStart, chkHttps})
    connect(box, &QCheckBox::toggled, this, &TWebServForm::ControlsEdited);

  // The end of the desktop session ends the program as Exit does, instead of holding the
  // session up with a hidden window.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    if (!FClosed) actExitExecute();
  });
}

void TWebServForm::FormCreate(const TAppPaths& APaths, IDesktop& ADesktop, IMouseSink& AMouseSink,
                              IClock& AClock) {
  TrayIcon1->setIcon(QApplication::windowIcon());
  setWindowIcon(QApplication::windowIcon());
  TServerEngineCallbacks callbacks;
  // Every callback comes from the engine thread; the dialog takes them on its own thread.
  callbacks.OnStatus = [this](const std::string& AText) {
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(AText)] { SetStatus(text); },
        Qt::QueuedConnection);
  };
  callbacks.OnStartResult = [this](const TStartResult& AResult) {
    QMetaObject::invokeMethod(
        this, [this, AResult] { StartAttemptEnded(AResult); }, Qt::QueuedConnection);
  };
  callbacks.OnStopped = [this] {
    QMetaObject::invokeMethod(
        this, [this] { HttpServer1ServerStopped(); }, Qt::QueuedConnection);
  };
  HttpServer1 = std::make_unique<TServerEngine>(ADesktop, AMouseSink, AClock, APaths.DocumentDir,
                                                APaths.SettingsFile, APaths.ProgramFile, callbacks,
                                                APaths.StateDir, TServerPeriods::FromEnvironment());
  FIniFileName = APaths.SettingsFile;
  FCommandLine = APaths.CommandLine;
  LoadSettings();
  SetTrayMode(FSettings.FileExists());
  if (chkAutoStart->isChecked()) actStart->trigger();
}

void TWebServForm::LoadSettings() {
  FSettings.LoadSettings();
  FSettings.ApplyCommandLine(FCommandLine);
  // Each control's edit copies all controls back, so take the loaded values first.
  const TSettings loaded = FSettings;
  edUser->setText(QString::fromStdString(loaded.User));
  edPassword->setText(QString::fromStdString(loaded.Password));
  edPort->setText(QString::fromStdString(loaded.Port));
  if (loaded.Authentication == TAuthMode::Ntlm) rbAuthNTLM->setChecked(true);
  if (loaded.Authentication == TAuthMode::Digest) rbAuthDigest->setChecked(true);
  chkAutoStart->setChecked(loaded.AutoStart);
  chkHttps->setChecked(loaded.Https);
  ControlsEdited();
}

void TWebServForm::ControlsEdited() {
  FSettings.User = edUser->text().toStdString();
  FSettings.Password = edPassword->text().toStdString();
  FSettings.Authentication = rbAuthNTLM->isChecked()     ? TAuthMode::Ntlm
                             : rbAuthDigest->isChecked() ? TAuthMode::Digest
                                                         : TAuthMode::None;
  FSettings.AutoStart = chkAutoStart->isChecked();
  FSettings.Https = chkHttps->isChecked();
  if (HttpServer1) HttpServer1->SetAuthSettings(FSettings.AuthSettings());
}

void TWebServForm::SaveSettings(bool ASilent) {
  FSettings.SaveSettings(ASilent);
}

void TWebServForm::SetTrayMode(bool AHidden) {
  TrayIcon1->setVisible(true);
  FShowMainForm = !AHidden;
}

bool TWebServForm::ShowMainForm() const {
  return FShowMainForm || !QSystemTrayIcon::isSystemTrayAvailable();
}

void TWebServForm::SetStatus(const QString& AText) {
  std::lock_guard lock(StatusLock());
  FStatusText = AText;
  // The panel keeps its width: a longer text is cut with "…" and read whole in the tooltip.
  const int room = StatusPanel0->contentsRect().width();
  StatusPanel0->setText(StatusPanel0->fontMetrics().elidedText(AText, Qt::ElideRight, room));
  StatusPanel0->setToolTip(AText);
}

QString TWebServForm::StatusText() const {
  std::lock_guard lock(StatusLock());
  return FStatusText;
}

void TWebServForm::actStartExecute() {
  HttpServer1->Start(edPort->text().toStdString(), FSettings.StartOptions());
}

void TWebServForm::StartAttemptEnded(const TStartResult& AResult) {
  if (AResult.Outcome == TStartOutcome::Started) HttpServer1ServerStarted();
  // Every attempt applied its port text, a refused one too: the save at exit writes it.
  FSettings.SetServerPort(AResult.Port);
  if (AResult.Outcome != TStartOutcome::AddressInUse) {
    try {
      SaveSettings(false);
    } catch (const Exception& e) {
      // The application's default error report: a message box with the error's message,
      // over a window the user can see.
      RestoreWindow();
      QMessageBox::critical(this, kTitle, QString::fromStdString(e.Message()));
    }
  }
  emit StartAttemptHandled(static_cast<int>(AResult.Outcome));
}

void TWebServForm::actStopExecute() {
  HttpServer1->Stop();
}

void TWebServForm::actExitExecute() {
  FForceClose = true;
  close();
  // A hidden window may not be asked; the outcome must be the same.
  if (!FClosed) FormClose();
}

void TWebServForm::TrayIcon1DblClick() {
  RestoreWindow();
}

void TWebServForm::RestoreWindow() {
  // show() alone leaves a minimised window iconic; with only a tray and no taskbar nothing
  // else could bring it back.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TWebServForm::HttpServer1ServerStarted() {
  edPort->setEnabled(false);
  chkHttps->setEnabled(false);
  actStart->setEnabled(false);
  actStop->setEnabled(true);
}

void TWebServForm::HttpServer1ServerStopped() {
  edPort->setEnabled(true);
  chkHttps->setEnabled(true);
  actStart->setEnabled(true);
  actStop->setEnabled(false);
  emit ServerStopped();
}

void TWebServForm::closeEvent(QCloseEvent* AEvent) {
  FormCloseQuery(AEvent);
  if (AEvent->isAccepted()) FormClose();
}

void TWebServForm::reject() {
  close();
}

void TWebServForm::FormCloseQuery(QCloseEvent* AEvent) {
  if (FForceClose) {
    AEvent->accept();
    return;
  }
  AEvent->ignore();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Hidden without a tray, nothing could bring the window back: ask instead.
    RestoreWindow();
    auto answer = QMessageBox::question(
        this, kTitle, "There is no system tray to keep Quorvel Server in. Quit Quorvel Server?");
    if (answer == QMessageBox::Yes) actExitExecute();
    return;
  }
  SetTrayMode(true);
  hide();
}

void TWebServForm::FormClose() {
  if (FClosed) return;
  FClosed = true;
  SaveSettings(true);
  TrayIcon1->hide();
  emit MainFormClosed();
}

}  // namespace qv
