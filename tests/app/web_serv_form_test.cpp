// The control window on a real X server: first run, hidden start, auto-start, the port rules,
// the close question, Exit, authentication changes while listening, Stop and Start again.
// Run once with a tray host on the desktop ("tray") and once without ("notray").

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_icon.h"
#include "tests/app/form_fixture.h"
#include "tests/support/xvfb_server.h"

namespace qv::test {

namespace {

QString Listening(int APort) {
  return QString("Listening on port %1").arg(APort);
}

std::string PortSettings(int APort, const std::string& AMore = {}) {
  return "[Data]\nPort=" + std::to_string(APort) + "\n" + AMore;
}

// The next widget that Tab can reach.
QWidget* NextTabStop(QWidget* AWidget) {
  QWidget* w = AWidget->nextInFocusChain();
  while (w != AWidget && !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
  return w;
}

// The tray at the top right has taken the icon in (before, its geometry is at 0, 0).
bool EmbeddedInTray(TWebServForm& AForm) {
  return AForm.TrayIcon1->geometry().left() > 0;
}

// What the window manager and the X server say of the window: "Normal" or "Iconic" (the
// client's WM_STATE), and whether it is viewable.
QString WmState(QWidget& AWindow) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(AWindow.winId()), "WM_STATE"});
  xprop.waitForFinished(5000);
  QString out = xprop.readAllStandardOutput();
  int at = out.indexOf("window state: ");
  return at < 0 ? QString() : out.mid(at + 14).section('\n', 0, 0).trimmed();
}

bool Viewable(QWidget& AWindow) {
  QProcess xwininfo;
  xwininfo.start("xwininfo", {"-id", QString::number(AWindow.winId())});
  xwininfo.waitForFinished(5000);
  return xwininfo.readAllStandardOutput().contains("Map State: IsViewable");
}

// A real double click on the icon in the tray, once the tray host has left it in one place
// for a moment (it may still move an icon it has just embedded). Until AShown holds, tried
// again twice: on a loaded machine the two clicks can come too far apart to be a double
// click, and the restore it asks for is the same however often it comes.
bool DoubleClickTrayIcon(TWebServForm& AForm, const std::function<bool()>& AShown) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    QRect at = AForm.TrayIcon1->geometry();
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(100);
      if (AForm.TrayIcon1->geometry() == at) break;
      at = AForm.TrayIcon1->geometry();
    }
    QProcess::execute(
        "xdotool", {"mousemove", QString::number(at.center().x()), QString::number(at.center().y()),
                    "click", "--repeat", "2", "--delay", "80", "1"});
    if (QTest::qWaitFor(AShown, 5000)) return true;
  }
  return false;
}

// Answers the next message box with AButton once it is shown; its text goes to AText.
void AnswerNextMessageBox(QMessageBox::StandardButton AButton,
                          std::shared_ptr<QString> AText = nullptr) {
  QTimer::singleShot(10, [AButton, AText] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      AnswerNextMessageBox(AButton, AText);
      return;
    }
    if (AText) *AText = box->text();
    box->button(AButton)->click();
  });
}

}  // namespace

// Cases that hold with or without a tray host.
class TFormCommonTest : public QObject {
  Q_OBJECT

 private slots:
  void FirstRunShowsDefaults() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    QVERIFY(f.ShowMainForm());
    QVERIFY(f.isVisible());
    QCOMPARE(f.edUser->text(), QString("test"));
    QCOMPARE(f.edPassword->text(), QString(""));
    QCOMPARE(f.edPort->text(), QString("80"));
    QVERIFY(f.rbAuthNone->isChecked());
    QVERIFY(!f.chkAutoStart->isChecked());
    QCOMPARE(f.StatusText(), QString(""));
    QVERIFY(f.TrayIcon1->isVisible());
    QVERIFY(f.actStart->isEnabled());
    QVERIFY(!f.actStop->isEnabled());
    QVERIFY(!fx.SettingsExist());
  }

  void LayoutAsDesigned() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    QCOMPARE(f.windowTitle(), QString("Quorvel Server"));
    // One row taller than drawn: "Use HTTPS" under "Auto-start".
    QCOMPARE(f.size(), QSize(320, 282));
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(!(f.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QRect desk = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(f.geometry().center().x() / 2, desk.center().x() / 2);
    QCOMPARE(f.geometry().center().y() / 2, desk.center().y() / 2);
    struct TPlace {
      QWidget* Widget;
      QWidget* Parent;
      QRect Rect;
      QString Text;
    } places[] = {
        {f.ToolsPanel, &f, {0, 0, 320, 263}, ""},
        {f.StartButton, f.ToolsPanel, {143, 226, 75, 25}, "Start"},
        {f.StopButton, f.ToolsPanel, {222, 226, 75, 25}, "Stop"},
        {f.Label3, f.ToolsPanel, {25, 181, 19, 13}, "Port"},
        {f.edPort, f.ToolsPanel, {49, 177, 53, 21}, "80"},
        {f.GroupBox1, f.ToolsPanel, {24, 20, 273, 143}, "Authentication"},
        {f.chkAutoStart, f.ToolsPanel, {200, 179, 97, 17}, "Auto-start"},
        {f.chkHttps, f.ToolsPanel, {200, 203, 97, 17}, "Use HTTPS"},
        {f.rbAuthNTLM, f.GroupBox1, {192, 31, 89, 17}, "NTLM"},
        {f.rbAuthDigest, f.GroupBox1, {112, 31, 89, 17}, "Digest"},
        {f.rbAuthNone, f.GroupBox1, {37, 31, 69, 17}, "None"},
        {f.lblUser, f.GroupBox1, {48, 68, 25, 13}, "User:"},
        {f.edUser, f.GroupBox1, {112, 65, 121, 21}, "test"},
        {f.lblPassword, f.GroupBox1, {48, 96, 49, 13}, "Password:"},
        {f.edPassword, f.GroupBox1, {112, 92, 121, 21}, ""},
        {f.StatusBar1, &f, {0, 263, 320, 19}, ""},
    };
    for (const TPlace& p : places) {
      QCOMPARE(p.Widget->parentWidget(), p.Parent);
      if (qobject_cast<QLabel*>(p.Widget)) {
        // Labels grow to fit their text in the system font.
        QCOMPARE(p.Widget->pos(), p.Rect.topLeft());
        QVERIFY(p.Widget->width() >= p.Rect.width() && p.Widget->height() >= p.Rect.height());
        QVERIFY(p.Widget->width() >= p.Widget->sizeHint().width());
      } else {
        QCOMPARE(p.Widget->geometry(), p.Rect);
      }
      QString text = p.Widget->property("text").isValid() ? p.Widget->property("text").toString()
                     : p.Widget->property("title").isValid()
                         ? p.Widget->property("title").toString()
                         : QString();
      QCOMPARE(text, p.Text);
    }
    QCOMPARE(f.StatusPanel0->width(), 200);
    QCOMPARE(f.edPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(f.edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('*'));
    // Tab order: the panel's controls, the group box's in their own order in between.
    QWidget* order[] = {f.StartButton, f.StopButton, f.edPort, f.rbAuthNTLM,   f.rbAuthDigest,
                        f.rbAuthNone,  f.edPassword, f.edUser, f.chkAutoStart, f.chkHttps};
    for (size_t i = 0; i + 1 < std::size(order); ++i) QCOMPARE(NextTabStop(order[i]), order[i + 1]);
    QList<QAction*> menu = f.PopupMenu1->actions();
    QCOMPARE(menu.size(), 4);
    QCOMPARE(menu[0], f.actStart);
    QCOMPARE(menu[1], f.actStop);
    QVERIFY(menu[2]->isSeparator());
    QCOMPARE(menu[3], f.actExit);
    QCOMPARE(f.actExit->text(), QString("Exit"));
    QCOMPARE(f.TrayIcon1->toolTip(), QString("Quorvel Server"));
  }

  void AutoStartListensAndSaves() {
    TFormFixture fx;
    int port = FreePort();
    fx.WriteSettings(PortSettings(port, "AutoStart=1\n"));
    TWebServForm& f = fx.MakeForm();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QCOMPARE(f.StatusText(), Listening(port));
    QVERIFY(!f.edPort->isEnabled());
    QVERIFY(!f.actStart->isEnabled() && !f.StartButton->isEnabled());
    QVERIFY(f.actStop->isEnabled() && f.StopButton->isEnabled());
    QCOMPARE(fx.Settings(),
             "[Data]\nPort=" + std::to_string(port) +
                 "\nAutoStart=1\nUser=test\nPassword=\nAuthentication=None\nHttps=0\n");
    QCOMPARE(HttpStatus(port), 200);
  }

  void PortWithBlanksIsTrimmed() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    int port = FreePort();
    f.edPort->setText(QString(" %1 ").arg(port));
    QTest::mouseClick(f.StartButton, Qt::LeftButton);
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QCOMPARE(f.StatusText(), Listening(port));
    QCOMPARE(fx.Stored("Port"), std::to_string(port));
    QCOMPARE(HttpStatus(port), 200);
  }

  void PortInUseLeavesFileAlone() {
    TFormFixture fx;
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
    int port = other.serverPort();
    fx.WriteSettings(PortSettings(port));
    std::string before = fx.Settings();
    TWebServForm& f = fx.MakeForm();
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::AddressInUse));
    QCOMPARE(f.StatusText(),
             QString("**** Port %1 already used by another application ****").arg(port));
    QVERIFY(f.actStart->isEnabled());
    QVERIFY(f.edPort->isEnabled());
    QCOMPARE(fx.Settings(), before);
  }

  void PortInUseIsSavedAtExit() {
    TFormFixture fx;
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
    const int busy = other.serverPort();
    fx.WriteSettings(PortSettings(FreePort()));
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString(" %1 ").arg(busy));
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::AddressInUse));
    // The refused start applied the port as every attempt does; only the save is left out.
    f.actExit->trigger();
    QCOMPARE(fx.Stored("Port"), std::to_string(busy));
  }

  void PortZeroNamesThePortBound() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText("0");
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    const int bound = f.HttpServer().BoundPort();
    QVERIFY(bound != 0);
    QCOMPARE(f.StatusText(), Listening(bound));
    QCOMPARE(HttpStatus(bound), 200);
    QCOMPARE(fx.Stored("Port"), std::string("0"));
  }

  void LongStatusIsCutAndReadWholeInTheTooltip() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    const QString shortText = "Server stopped";
    const QString longText = "**** Port 18080 already used by another application ****";
    f.SetStatus(shortText);
    QCOMPARE(f.StatusPanel0->text(), shortText);
    f.SetStatus(longText);
    QCOMPARE(f.StatusPanel0->width(), 200);
    QCOMPARE(f.StatusText(), longText);
    QCOMPARE(f.StatusPanel0->toolTip(), longText);
    const QString shown = f.StatusPanel0->text();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(longText.startsWith(shown.chopped(1)));
    QVERIFY(f.StatusPanel0->fontMetrics().horizontalAdvance(shown) <= 200);
  }

  void FailedStartSavesThePortText() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText("http");
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Failed));
    QVERIFY(f.StatusText().startsWith("**** "));
    QVERIFY(f.StatusText().endsWith(" ****"));
    QVERIFY(f.actStart->isEnabled());
    QCOMPARE(fx.Stored("Port"), std::string("http"));
  }

  // "Use HTTPS": the next start serves HTTPS with the made certificate, the box is fixed while
  // the server listens, and the choice is saved after AutoStart.
  void UseHttpsServesHttpsAndIsSaved() {
    TFormFixture fx;
    int port = FreePort();
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString::number(port));
    f.chkHttps->setChecked(true);
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QVERIFY(!f.chkHttps->isEnabled());
    const std::string dir =
        std::filesystem::path(fx.Paths().SettingsFile).parent_path().string() + "/";
    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
                        "--cacert", QString::fromStdString(dir + "quorvel-server.crt"),
                        QString("https://localhost:%1/").arg(port)});
    QVERIFY(curl.waitForFinished(10000));
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("200"));
    QCOMPARE(fx.Stored("Https"), std::string("1"));
    QVERIFY(fx.Settings().find("AutoStart=0\nHttps=1\n") != std::string::npos);
    f.actStop->trigger();
    QVERIFY(fx.WaitForStop());
    QVERIFY(f.chkHttps->isEnabled());
  }

  void UnusableCertificateFailsTheStart() {
    TFormFixture fx;
    int port = FreePort();
    fx.WriteSettings("[Data]\nPort=" + std::to_string(port) +
                     "\nHttps=1\nCertificateFile=missing.crt\nPrivateKeyFile=missing.key\n");
    TWebServForm& f = fx.MakeForm();
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Failed));
    QVERIFY2(f.StatusText().startsWith("**** ETlsError: Cannot read the certificate file"),
             qPrintable(f.StatusText()));
    QVERIFY(f.StatusText().endsWith(" ****"));
    QVERIFY(f.actStart->isEnabled());
  }

  void SaveFailureAfterStartIsReported() {
    TFormFixture fx;
    fx.UseUnwritableSettings();
    int port = FreePort();
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString::number(port));
    auto shown = std::make_shared<QString>();
    AnswerNextMessageBox(QMessageBox::Ok, shown);
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QCOMPARE(*shown, QString::fromStdString("Unable to write to " + fx.Paths().SettingsFile));
    // The server that started keeps listening.
    QCOMPARE(HttpStatus(port), 200);
  }

  void ExitWhileListeningSaves() {
    TFormFixture fx;
    int port = FreePort();
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString::number(port));
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    f.edUser->setText("alice");
    f.edPassword->setText("pw");
    QSignalSpy closed(&f, &TWebServForm::MainFormClosed);
    f.actExit->trigger();
    QCOMPARE(closed.size(), 1);
    QVERIFY(f.ForceClose());
    QCOMPARE(fx.Stored("User"), std::string("alice"));
    QVERIFY(fx.Stored("Password") != "pw");
    QCOMPARE(fx.Stored("Port"), std::to_string(port));
  }

  void DigestAppliesToTheNextRequest() {
    TFormFixture fx;
    int port = FreePort();
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString::number(port));
    f.edPassword->setText("pw");
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QCOMPARE(HttpStatus(port), 200);
    QTest::mouseClick(f.rbAuthDigest, Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(f.rbAuthDigest->isChecked());
    QCOMPARE(HttpStatus(port), 401);
    QCOMPARE(HttpStatus(port, "test:pw"), 200);
    f.edPassword->setText("changed");
    QCOMPARE(HttpStatus(port, "test:pw"), 401);
    // The file learns the choice only at the next start or at exit.
    QCOMPARE(fx.Stored("Authentication"), std::string("None"));
  }

  void StopThenStartOnAnotherPort() {
    TFormFixture fx;
    int first = FreePort();
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString::number(first));
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QTest::mouseClick(f.StopButton, Qt::LeftButton);
    QVERIFY(fx.WaitForStop());
    QCOMPARE(f.StatusText(), QString("Server stopped"));
    QVERIFY(f.edPort->isEnabled() && f.actStart->isEnabled() && !f.actStop->isEnabled());
    QCOMPARE(HttpStatus(first), 0);
    int second = FreePort();
    f.edPort->setText(QString::number(second));
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QCOMPARE(f.StatusText(), Listening(second));
    QCOMPARE(HttpStatus(second), 200);
  }
};

// Cases with a tray host on the desktop.
class TFormTrayTest : public QObject {
  Q_OBJECT

 private slots:
  void SettingsFileStartsHidden() {
    TFormFixture fx;
    fx.WriteSettings("[Data]\n");
    TWebServForm& f = fx.MakeForm();
    QVERIFY(!f.ShowMainForm());
    QVERIFY(!f.isVisible());
    QVERIFY(f.TrayIcon1->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(EmbeddedInTray(f), 10000);
    // A real double click on the icon in the tray shows the window.
    QVERIFY(DoubleClickTrayIcon(f, [&] { return f.isVisible(); }));
  }

  void MinimisedWindowComesBackOnDoubleClick() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    QTRY_VERIFY_WITH_TIMEOUT(EmbeddedInTray(f), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(WmState(f), QString("Normal"), 10000);
    // As the window manager's minimise button does: the client asks to be iconified.
    QProcess::execute("xdotool", {"windowminimize", QString::number(f.winId())});
    QTRY_COMPARE_WITH_TIMEOUT(WmState(f), QString("Iconic"), 10000);
    QVERIFY(!Viewable(f));
    QVERIFY(DoubleClickTrayIcon(f, [&] { return WmState(f) == "Normal"; }));
    QTRY_COMPARE_WITH_TIMEOUT(WmState(f), QString("Normal"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Viewable(f), 10000);
    QVERIFY(!f.isMinimized());
  }

  void FailedAutoStartStaysHidden() {
    TFormFixture fx;
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
    int port = other.serverPort();
    fx.WriteSettings(PortSettings(port, "AutoStart=1\n"));
    TWebServForm& f = fx.MakeForm();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::AddressInUse));
    QVERIFY(!f.isVisible());
    QCOMPARE(f.StatusText(),
             QString("**** Port %1 already used by another application ****").arg(port));
  }

  void RightClickOpensTheMenu() {
    TFormFixture fx;
    fx.WriteSettings("[Data]\n");
    TWebServForm& f = fx.MakeForm();
    QTRY_VERIFY_WITH_TIMEOUT(EmbeddedInTray(f), 10000);
    QPoint at = f.TrayIcon1->geometry().center();
    QProcess::execute(
        "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(f.PopupMenu1->isVisible(), 10000);
    f.PopupMenu1->hide();
  }

  void CloseHidesAndServerAnswers() {
    TFormFixture fx;
    int port = FreePort();
    TWebServForm& f = fx.MakeForm();
    f.edPort->setText(QString::number(port));
    f.actStart->trigger();
    QCOMPARE(fx.WaitForStart(), int(TStartOutcome::Started));
    QSignalSpy closed(&f, &TWebServForm::MainFormClosed);
    QVERIFY(!f.close());
    QVERIFY(!f.isVisible());
    QTest::keyClick(&f, Qt::Key_Escape);
    QCOMPARE(closed.size(), 0);
    QCOMPARE(HttpStatus(port), 200);
    QVERIFY(f.TrayIcon1->isVisible());
    QVERIFY(!f.actStart->isEnabled());
    QVERIFY(f.actStop->isEnabled());
    QVERIFY(f.actExit->isEnabled());
    // Exit from the tray menu while hidden still saves and ends.
    f.actExit->trigger();
    QCOMPARE(closed.size(), 1);
    QVERIFY(fx.SettingsExist());
  }
};

// Cases without a tray host.
class TFormNoTrayTest : public QObject {
  Q_OBJECT

 private slots:
  void WindowShownDespiteSettingsFile() {
    TFormFixture fx;
    fx.WriteSettings("[Data]\n");
    TWebServForm& f = fx.MakeForm();
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(f.ShowMainForm());
    QVERIFY(f.isVisible());
  }

  void CloseAsksWhetherToQuit() {
    TFormFixture fx;
    TWebServForm& f = fx.MakeForm();
    QSignalSpy closed(&f, &TWebServForm::MainFormClosed);
    AnswerNextMessageBox(QMessageBox::No);
    f.close();
    QVERIFY(f.isVisible());
    QCOMPARE(closed.size(), 0);
    QVERIFY(!fx.SettingsExist());
    AnswerNextMessageBox(QMessageBox::Yes);
    f.close();
    QCOMPARE(closed.size(), 1);
    QVERIFY(fx.SettingsExist());
  }
};

}  // namespace qv::test

int main(int argc, char** argv) {
  bool tray = argc > 1 && std::string(argv[1]) == "tray";
  if (argc > 1) {
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  qv::test::TXvfbServer xvfb;
  setenv("DISPLAY", xvfb.DisplayName().c_str(), 1);
  // The protection key of these runs lies in a folder of their own.
  std::string config = (std::filesystem::temp_directory_path() / "qv-app-config-XXXXXX").string();
  if (!mkdtemp(config.data())) return 1;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
  if (tray)
    xvfb.StartClient({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                      "--height", "32"});
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(qv::AppIcon());
  if (tray) {
    for (int i = 0; i < 200 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i) QTest::qWait(50);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return 1;
  }
  int status = 0;
  qv::test::TFormCommonTest common;
  status |= QTest::qExec(&common, argc, argv);
  if (tray) {
    qv::test::TFormTrayTest trayTests;
    status |= QTest::qExec(&trayTests, argc, argv);
  } else {
    qv::test::TFormNoTrayTest noTray;
    status |= QTest::qExec(&noTray, argc, argv);
  }
  std::filesystem::remove_all(config);
  return status;
}

#include "web_serv_form_test.moc"
