#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qv::test {

TChildProcess::TChildProcess(const std::vector<std::string>& AArgv, const std::string& ADisplay,
                             bool APipes) {
  if (AArgv.empty()) throw std::invalid_argument("TChildProcess: empty command");
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (APipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
    throw std::runtime_error("TChildProcess: pipe failed");
  std::vector<char*> argv;
  for (const auto& a : AArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  FPid = fork();
  if (FPid < 0) throw std::runtime_error("TChildProcess: fork failed");
  if (FPid == 0) {
    // A test that crashes must not leave its X server or clients behind; SIGTERM lets an
    // X server remove its lock file.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int devNull = open("/dev/null", O_RDWR);
    dup2(APipes ? in[0] : devNull, STDIN_FILENO);
    dup2(APipes ? out[1] : devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    if (!ADisplay.empty()) setenv("DISPLAY", ADisplay.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (APipes) {
    close(in[0]);
    close(out[1]);
    FStdin = in[1];
    FStdout = out[0];
  }
}

TChildProcess::TChildProcess(TChildProcess&& other) noexcept
    : FPid(other.FPid), FStdin(other.FStdin), FStdout(other.FStdout) {
  other.FPid = -1;
  other.FStdin = other.FStdout = -1;
}

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
  if (this != &other) {
    Stop();
    FPid = other.FPid;
    FStdin = other.FStdin;
    FStdout = other.FStdout;
    other.FPid = -1;
    other.FStdin = other.FStdout = -1;
  }
  return *this;
}

TChildProcess::~TChildProcess() {
  Stop();
}

bool TChildProcess::Running() {
  if (FPid <= 0) return false;
  int status;
  if (waitpid(FPid, &status, WNOHANG) == FPid) {
    FPid = -1;
    return false;
  }
  return true;
}

void TChildProcess::Stop(int AGraceMs) {
  CloseFds();
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AGraceMs);
  int status;
  while (waitpid(FPid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(FPid, SIGKILL);
      waitpid(FPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FPid = -1;
}

void TChildProcess::CloseFds() {
  if (FStdin >= 0) close(FStdin);
  if (FStdout >= 0) close(FStdout);
  FStdin = FStdout = -1;
}

}  // namespace qv::test
