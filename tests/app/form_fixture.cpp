#include "tests/app/form_fixture.h"

#include <stdlib.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/ini_file.h"

namespace qv::test {

TFormFixture::TFormFixture() {
  std::string templ = (std::filesystem::temp_directory_path() / "qv-app-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FDir = templ;
  FPaths.ProgramFile = FDir + "/quorvel-server";
  FPaths.DocumentDir = FDir + "/";
  FPaths.SettingsFile = FDir + "/quorvel-server.ini";
  FPaths.StateDir = FPaths.DocumentDir;
  std::ofstream(FDir + "/client-canvas.htm") << "<html><body>canvas</body></html>\n";
  std::ofstream(FDir + "/client-images.htm") << "<html><body>images</body></html>\n";
}

TFormFixture::~TFormFixture() {
  FForm.reset();
  std::error_code ec;
  std::filesystem::remove_all(FDir, ec);
}

void TFormFixture::UseUnwritableSettings() {
  std::ofstream(FDir + "/plain") << "x";
  FPaths.SettingsFile = FDir + "/plain/quorvel-server.ini";
}

void TFormFixture::WriteSettings(const std::string& AContent) const {
  std::ofstream(FPaths.SettingsFile, std::ios::binary | std::ios::trunc) << AContent;
}

bool TFormFixture::SettingsExist() const {
  return std::filesystem::exists(FPaths.SettingsFile);
}

std::string TFormFixture::Settings() const {
  std::ifstream in(FPaths.SettingsFile, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string TFormFixture::Stored(const std::string& AKey) const {
  return TIniFile(FPaths.SettingsFile).ReadString("Data", AKey, "<none>");
}

TWebServForm& TFormFixture::MakeForm() {
  FForm = std::make_unique<TWebServForm>(FPaths, FDesktop, FMouseSink, FClock);
  if (FForm->ShowMainForm()) FForm->show();
  return *FForm;
}

int TFormFixture::WaitForStart() {
  QSignalSpy spy(FForm.get(), &TWebServForm::StartAttemptHandled);
  if (!spy.wait(10000)) return -1;
  return spy.takeFirst().at(0).toInt();
}

bool TFormFixture::WaitForStop() {
  QSignalSpy spy(FForm.get(), &TWebServForm::ServerStopped);
  return spy.wait(10000);
}

int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

int HttpStatus(int APort, const std::string& AUserPassword) {
  QStringList args = {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5"};
  if (!AUserPassword.empty())
    args << "--digest"
         << "-u" << QString::fromStdString(AUserPassword);
  args << QString("http://127.0.0.1:%1/").arg(APort);
  QProcess curl;
  curl.start("curl", args);
  if (!curl.waitForFinished(10000)) return 0;
  return curl.readAllStandardOutput().toInt();
}

}  // namespace qv::test
