#pragma once
// A child process of a test, started with its own DISPLAY and stopped by its PID.

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::test {

class TChildProcess {
 public:
  TChildProcess() = default;
  // Starts argv[0] (searched in PATH) with DISPLAY set to ADisplay when it is not empty.
  // With APipes the child's stdin and stdout are pipes to this process; otherwise both, and
  // stderr, go to /dev/null.
  TChildProcess(const std::vector<std::string>& AArgv, const std::string& ADisplay,
                bool APipes = false);
  TChildProcess(TChildProcess&& other) noexcept;
  TChildProcess& operator=(TChildProcess&& other) noexcept;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess();

  pid_t Pid() const { return FPid; }
  int StdinFd() const { return FStdin; }
  int StdoutFd() const { return FStdout; }
  bool Running();
  // SIGTERM, then SIGKILL when it has not ended after AGraceMs; reaps the child.
  void Stop(int AGraceMs = 3000);

 private:
  void CloseFds();
  pid_t FPid = -1;
  int FStdin = -1;
  int FStdout = -1;
};

}  // namespace qv::test
