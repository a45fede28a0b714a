// LoadSettings and SaveSettings of the settings file, as tables of file contents and results.

#include "app/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "app/ini_file.h"
#include "platform/protect/protect.h"
#include "tests/settings/temp_dir.h"
#include "tests/settings/user_config.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::TUserConfig;
using test::WriteFileBytes;

class SettingsTest : public testing::Test {
 protected:
  SettingsTest() : FConfig(FDir.File("config")) {}
  std::string IniName() const { return FDir.File("quorvel-server.ini"); }
  TSettings Loaded(const std::optional<std::string>& AContent) const {
    if (AContent) WriteFileBytes(IniName(), *AContent);
    TSettings s(IniName());
    s.LoadSettings();
    return s;
  }
  std::string Stored(const std::string& AKey) const {
    return TIniFile(IniName()).ReadString("Data", AKey, "<none>");
  }

  TTempDir FDir;
  TUserConfig FConfig;
};

struct TLoadCase {
  const char* Name;
  std::optional<std::string> Content;
  std::string User;
  std::string Password;
  std::string Port;
  TAuthMode Auth;
  bool AutoStart;
};

// Test names show the case, not its bytes.
void PrintTo(const TLoadCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class SettingsLoadTest : public SettingsTest, public testing::WithParamInterface<TLoadCase> {};

TEST_P(SettingsLoadTest, FillsValues) {
  const TLoadCase& c = GetParam();
  TSettings s = Loaded(c.Content);
  EXPECT_EQ(s.User, c.User);
  EXPECT_EQ(s.Password, c.Password);
  EXPECT_EQ(s.Port, c.Port);
  EXPECT_EQ(s.Authentication, c.Auth);
  EXPECT_EQ(s.AutoStart, c.AutoStart);
  EXPECT_EQ(s.FileExists(), c.Content.has_value()) << "loading touched the disk";
}

using enum TAuthMode;
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoadTest,
    testing::Values(
        TLoadCase{"NoFile", std::nullopt, "test", "", "80", None, false},
        TLoadCase{"EmptySection", "[Data]\n", "test", "", "80", None, false},
        TLoadCase{"Port8080", "[Data]\nPort=8080\n", "test", "", "8080", None, false},
        TLoadCase{"PortNotValidated", "[Data]\nPort=abc\n", "test", "", "abc", None, false},
        TLoadCase{"UserBlanksDropped", "[Data]\nUser=  bob  \n", "bob", "", "80", None, false},
        TLoadCase{"Ntlm", "[Data]\nAuthentication=NTLM\n", "test", "", "80", Ntlm, false},
        TLoadCase{"Digest", "[Data]\nAuthentication=Digest\n", "test", "", "80", Digest, false},
        TLoadCase{"NtlmLowerCase", "[Data]\nAuthentication=ntlm\n", "test", "", "80", None, false},
        TLoadCase{"NoneWord", "[Data]\nAuthentication=None\n", "test", "", "80", None, false},
        TLoadCase{"AutoStart2", "[Data]\nAutoStart=2\n", "test", "", "80", None, true},
        TLoadCase{"AutoStartHex", "[Data]\nAutoStart=0x10\n", "test", "", "80", None, true},
        TLoadCase{"AutoStartTrue", "[Data]\nAutoStart=true\n", "test", "", "80", None, false},
        TLoadCase{"AutoStart0", "[Data]\nAutoStart=0\n", "test", "", "80", None, false},
        TLoadCase{"PlainPassword", "[Data]\nPassword=secret\n", "test", "secret", "80", None,
                  false},
        TLoadCase{"Base64ThatIsNoBlob", "[Data]\nPassword=c2VjcmV0\n", "test", "c2VjcmV0", "80",
                  None, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(SettingsTest, FirstSaveWritesFiveKeysInOrder) {
  TSettings s = Loaded(std::nullopt);
  s.SaveSettings(false);
  EXPECT_EQ(ReadFileBytes(IniName()),
            "[Data]\nUser=test\nPassword=\nAuthentication=None\nPort=80\nAutoStart=0\nHttps=0\n");
}

TEST_F(SettingsTest, PortWrittenAfterStartAttempt) {
  struct TCase {
    const char* Name;
    std::optional<std::string> ServerPort;  // nothing: no start attempted in this run
    std::string Written;
  } cases[] = {
      // Without a start the loaded port stays (not the preset "80").
      {"NoStart", std::nullopt, "8080"},
      {"StartOnSame", "8080", "8080"},
      {"StartOnOther", "9090", "9090"},
      // A failed start on a text that is no port number saves that text.
      {"FailedStart", "abc", "abc"},
  };
  for (const auto& c : cases) {
    TSettings s = Loaded("[Data]\nPort=8080\n");
    s.Port = "7000";  // the port box text is never what is written
    if (c.ServerPort) s.SetServerPort(*c.ServerPort);
    s.SaveSettings(false);
    EXPECT_EQ(Stored("Port"), c.Written) << c.Name;
  }
}

TEST_F(SettingsTest, SaveWritesEveryValueAndKeepsUnknownKeys) {
  TSettings s = Loaded("[Data]\nNtlmUserFile=/etc/qv-users\nPort=81\n");
  EXPECT_EQ(s.NtlmUserFile, "/etc/qv-users");
  EXPECT_EQ(s.AuthSettings().NtlmUserFile, "/etc/qv-users");
  s.User = "alice";
  s.Authentication = Digest;
  s.AutoStart = true;
  s.SaveSettings(false);
  EXPECT_EQ(Stored("User"), "alice");
  EXPECT_EQ(Stored("Authentication"), "Digest");
  EXPECT_EQ(Stored("AutoStart"), "1");
  EXPECT_EQ(Stored("NtlmUserFile"), "/etc/qv-users");
  s.Authentication = Ntlm;
  s.AutoStart = false;
  s.SaveSettings(false);
  EXPECT_EQ(Stored("Authentication"), "NTLM");
  EXPECT_EQ(Stored("AutoStart"), "0");
}

TEST_F(SettingsTest, ClipboardModeIsReadAndKeptBySave) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Line;  // nothing: no Clipboard key
    TClipboardMode Mode;
    std::string Refused;
  } cases[] = {
      {"Missing", std::nullopt, TClipboardMode::Both, ""},
      {"Empty", "Clipboard=", TClipboardMode::Both, ""},
      {"Both", "Clipboard=Both", TClipboardMode::Both, ""},
      {"ToDesktop", "Clipboard=ToDesktop", TClipboardMode::ToDesktop, ""},
      {"ToBrowserLowerCase", "Clipboard=tobrowser", TClipboardMode::ToBrowser, ""},
      {"None", "Clipboard=None", TClipboardMode::None, ""},
      {"Quoted", "Clipboard=\"None\"", TClipboardMode::None, ""},
      // A word that means nothing shares nothing, and is reported.
      {"Misspelt", "Clipboard=Off", TClipboardMode::None, "Off"},
      {"NoFolding",
       "Clipboard=T\xc3\xb6"
       "Desktop",
       TClipboardMode::None,
       "T\xc3\xb6"
       "Desktop"},
  };
  for (const auto& c : cases) {
    TSettings s = Loaded("[Data]\n" + c.Line.value_or("") + "\n");
    EXPECT_EQ(s.Clipboard, c.Mode) << c.Name;
    EXPECT_EQ(s.ClipboardValueRefused, c.Refused) << c.Name;
    // The program never writes the key: a save leaves the line as it was.
    s.SaveSettings(false);
    if (c.Line) {
      EXPECT_NE(ReadFileBytes(IniName()).find(*c.Line + "\n"), std::string::npos) << c.Name;
    }
  }
}

TEST_F(SettingsTest, PlainPasswordIsSavedProtected) {
  TSettings s = Loaded("[Data]\nPassword=s3cr\xC3\xA9t\n");
  ASSERT_EQ(s.Password, "s3cr\xC3\xA9t");
  s.SaveSettings(false);
  std::string stored = Stored("Password");
  EXPECT_EQ(stored.find("s3cr"), std::string::npos);
  EXPECT_EQ(UnprotectPassword(stored), "s3cr\xC3\xA9t");
  EXPECT_EQ(Loaded(std::nullopt).Password, "s3cr\xC3\xA9t");
}

TEST_F(SettingsTest, EmptyPasswordIsEmptyValue) {
  TSettings s = Loaded(std::nullopt);
  s.SaveSettings(false);
  EXPECT_EQ(Stored("Password"), "");
  EXPECT_EQ(Loaded(std::nullopt).Password, "");
}

TEST_F(SettingsTest, AnotherUsersPasswordIsTakenAsText) {
  TSettings s = Loaded(std::nullopt);
  s.Password = "mine";
  s.SaveSettings(false);
  std::string stored = Stored("Password");
  FConfig.Use(FDir.File("other-user"));
  EXPECT_EQ(Loaded(std::nullopt).Password, stored);
}

TEST_F(SettingsTest, FailedWriteRaisesUnlessSilent) {
  WriteFileBytes(FDir.File("plain"), "x");
  TSettings s(FDir.File("plain/quorvel-server.ini"));
  s.LoadSettings();
  EXPECT_NO_THROW(s.SaveSettings(true));
  try {
    s.SaveSettings(false);
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + FDir.File("plain/quorvel-server.ini"));
  }
}

TEST_F(SettingsTest, ProtectionFailureStopsAtPassword) {
  TSettings s = Loaded("[Data]\nUser=old\nAuthentication=NTLM\n");
  s.User = "new";
  s.Password = "pw";
  s.Authentication = Digest;
  // The key cannot be made: its folder would lie below a regular file.
  WriteFileBytes(FDir.File("plain"), "x");
  FConfig.Use(FDir.File("plain"));
  EXPECT_THROW(s.SaveSettings(false), EProtectError);
  EXPECT_EQ(Stored("User"), "new");
  EXPECT_EQ(Stored("Password"), "<none>");
  EXPECT_EQ(Stored("Authentication"), "NTLM");
  EXPECT_NO_THROW(s.SaveSettings(true));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(SettingsTest, HttpsAndItsFiles) {
  const struct {
    const char* File;
    bool Https;
    const char* Certificate;  // as the start takes it; "" for the made one
  } cases[] = {
      {"[Data]\n", false, ""},
      {"[Data]\nHttps=1\n", true, ""},
      {"[Data]\nHttps=0x10\n", true, ""},
      {"[Data]\nHttps=yes\n", false, ""},
      {"[Data]\nHttps=1\nCertificateFile=/etc/ssl/desk.pem\n", true, "/etc/ssl/desk.pem"},
      {"[Data]\nHttps=1\nCertificateFile=certs/desk.pem\n", true, "certs/desk.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TSettings s = Loaded(std::string(c.File));
    EXPECT_EQ(s.Https, c.Https);
    TStartOptions o = s.StartOptions();
    EXPECT_EQ(o.Tls.Enabled, c.Https);
    const std::string expected = c.Certificate;
    // A relative name is relative to the settings file's folder.
    EXPECT_EQ(o.Tls.CertificateFile,
              expected.empty() || expected[0] == '/' ? expected : s.SettingsDir() + expected);
    EXPECT_EQ(o.Tls.MadeDir, s.SettingsDir());
  }
  // The command line takes the place of the file's values.
  TSettings s =
      Loaded(std::string("[Data]\nHttps=0\nCertificateFile=a.pem\nPrivateKeyFile=a.key\n"));
  s.ApplyCommandLine({true, "/x/b.pem", "/x/b.key"});
  EXPECT_TRUE(s.StartOptions().Tls.Enabled);
  EXPECT_EQ(s.StartOptions().Tls.CertificateFile, "/x/b.pem");
  EXPECT_EQ(s.StartOptions().Tls.PrivateKeyFile, "/x/b.key");
  s.SaveSettings(false);
  EXPECT_EQ(Stored("Https"), "1");
}

}  // namespace
}  // namespace qv
