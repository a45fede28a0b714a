// NTLM logons validated by winbind: a standalone Samba of the test's own (its passdb, its
// winbindd on a private socket folder) holds the account. libwbclient only looks at a socket
// folder other than the system's under nss_wrapper, so this test runs with libnss_wrapper
// preloaded (see CMakeLists.txt); without root, the Samba tools or the wrapper it is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/text/base64.h"
#include "tests/auth/ntlm_test_client.h"
#include "web/auth/authenticator.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const char kDomain[] = "QVSAMBA";
const char kPassword[] = "Wb1password";

std::string Reason() {
  if (geteuid() != 0) return "needs root (pdbedit and winbindd's privileged pipe)";
  for (const char* tool : {"/usr/bin/pdbedit", "/usr/sbin/winbindd", "/usr/bin/wbinfo"})
    if (access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || !std::string(preload).ends_with("libnss_wrapper.so") ||
      access(preload, R_OK) != 0)
    return "libnss_wrapper is not preloaded";
  return "";
}

class WinbindTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip = Reason();
    if (!skip.empty()) return;
    char pattern[] = "/tmp/qv-samba-XXXXXX";
    dir = mkdtemp(pattern);
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "sock", "ncalrpc", "log"})
      fs::create_directory(dir + "/" + sub);
    std::ofstream(dir + "/smb.conf")
        << "[global]\n  workgroup = QVTEST\n  netbios name = " << kDomain
        << "\n  server role = standalone server\n  passdb backend = tdbsam:" << dir
        << "/private/passdb.tdb\n  private dir = " << dir << "/private\n  lock directory = " << dir
        << "/lock\n  state directory = " << dir << "/state\n  cache directory = " << dir
        << "/cache\n  pid directory = " << dir << "/pid\n  winbindd socket directory = " << dir
        << "/sock\n  ncalrpc dir = " << dir << "/ncalrpc\n  log file = " << dir
        << "/log/%m.log\n  disable netbios = yes\n";
    std::string add = "printf '" + std::string(kPassword) + "\\n" + kPassword +
                      "\\n' | /usr/bin/pdbedit -s " + dir + "/smb.conf -a -u root -t >/dev/null";
    if (std::system(add.c_str()) != 0) {
      skip = "pdbedit could not add the account";
      return;
    }
    // nss_wrapper counts as on with both files named; the system's own files will do.
    setenv("NSS_WRAPPER_PASSWD", "/etc/passwd", 0);
    setenv("NSS_WRAPPER_GROUP", "/etc/group", 0);
    setenv("SELFTEST_WINBINDD_SOCKET_DIR", (dir + "/sock").c_str(), 1);
    winbindd = fork();
    if (winbindd == 0) {
      std::string conf = dir + "/smb.conf";
      freopen((dir + "/log/winbindd.out").c_str(), "w", stdout);
      execl("/usr/sbin/winbindd", "winbindd", "-s", conf.c_str(), "-F", "--no-process-group",
            "--debug-stdout", static_cast<char*>(nullptr));
      _exit(127);
    }
    // winbindd answers once it has opened its socket and read the local domain.
    std::string ping = "/usr/bin/wbinfo -p >/dev/null 2>&1";
    for (int i = 0; i < 100 && std::system(ping.c_str()) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::system(ping.c_str()) != 0) skip = "winbindd did not start (see " + dir + "/log)";
  }

  static void TearDownTestSuite() {
    // winbindd and the RPC helper it started, each by the id in its pid file.
    for (const char* name : {"samba-dcerpcd.pid", "winbindd.pid"}) {
      std::ifstream in(dir + "/pid/" + name);
      pid_t pid = 0;
      if (in >> pid && pid > 0 && pid != winbindd) kill(pid, SIGTERM);
    }
    if (winbindd > 0) {
      kill(winbindd, SIGTERM);
      waitpid(winbindd, nullptr, 0);
    }
    if (!dir.empty()) fs::remove_all(dir);
    unsetenv("SELFTEST_WINBINDD_SOCKET_DIR");
  }

  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
    unsetenv("NTLM_USER_FILE");
    snapshot.Set({TAuthMode::Ntlm, "", "", ""});
  }

  TAuthDecision Logon(const test::TNtlmClientOptions& AOptions) {
    std::string negotiate = test::NtlmNegotiate();
    TAuthDecision c = auth.Decide({"GET", "/", {"NTLM " + Base64Encode(negotiate)}, {}, {}}, state);
    std::string challenge = *Base64Decode(c.Headers.at(0).Value.substr(5));
    std::string message = test::NtlmAuthenticate(negotiate, challenge, AOptions);
    return auth.Decide({"GET", "/", {"NTLM " + Base64Encode(message)}, {}, {}}, state);
  }

  static inline std::string skip;
  static inline std::string dir;
  static inline pid_t winbindd = 0;
  TAuthSnapshot snapshot;
  std::vector<std::string> status;
  // Every refusal's status line, none held back.
  TAuthenticator auth{snapshot, [this](const std::string& s) { status.push_back(s); },
                      TSystemClock::Instance(), std::chrono::minutes(1),
                      TThrottlePeriods{1000000, 60000, 1000, 300000, 0}};
  TAuthConnectionState state;
};

TEST_F(WinbindTest, TheAccountLogsOnWithAndWithoutMic) {
  for (bool mic : {true, false}) {
    test::TNtlmClientOptions o{.User = "root", .Domain = kDomain, .Password = kPassword};
    o.Mic = mic;
    EXPECT_TRUE(Logon(o).Allowed) << mic;
  }
  EXPECT_TRUE(status.empty());
}

TEST_F(WinbindTest, WrongPasswordsAndUnknownUsersAreDenied) {
  test::TNtlmClientOptions wrong{.User = "root", .Domain = kDomain, .Password = "wrong"};
  test::TNtlmClientOptions unknown{.User = "nosuchuser", .Domain = kDomain, .Password = kPassword};
  EXPECT_FALSE(Logon(wrong).Allowed);
  EXPECT_FALSE(Logon(unknown).Allowed);
  EXPECT_EQ(status, (std::vector<std::string>(2, "The logon attempt failed. Error: 0x8009030C")));
}

}  // namespace
}  // namespace qv
