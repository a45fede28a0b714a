#pragma once
// The operator's view of requests that end without an answer: a pass aborted, a Debug file
// that cannot be written, an encoder failure, an out-of-range quality. Such a request closes
// its connection unanswered, as it must, and one line on standard error says why, at most
// one line a second for each kind of failure, with a count of the ones left out meanwhile.

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qv {

class TFailureLog {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TNow = std::function<TTime()>;
  using TWrite = std::function<void(const std::string& ALine)>;

  TFailureLog(TNow ANow, TWrite AWrite);

  // AStep: where the handling failed ("request", "pass", "answer"); ARequest: its method and
  // target; AFailure: what was raised. The kind is the step with the failure's class name.
  void Report(const std::string& AStep, const std::string& ARequest, std::exception_ptr AFailure);
  // Any other line of AKind under the same bound (ALine is shown as given: tame the client's
  // parts of it with PrintableClientText).
  void Tell(const std::string& AKind, const std::string& ALine);

 private:
  struct TKind {
    TTime LastShown;
    int LeftOut = 0;
  };
  std::mutex FLock;
  TNow FNow;
  TWrite FWrite;
  std::map<std::string, TKind> FKinds;
};

// AText, a client's, with no control character and cut when huge.
std::string PrintableClientText(const std::string& AText);

// Reports the exception being handled to the process's log on standard error (call it from
// a catch block).
void ReportRequestFailure(const std::string& AStep, const std::string& ARequest);
// The same for a failure that was not raised.
void ReportRequestFailure(const std::string& AStep, const std::string& ARequest,
                          std::exception_ptr AFailure);
// A request refused for a reason the operator can mend (a setting that misses a name), told
// on standard error under the same bound.
void ReportRefusal(const std::string& AKind, const std::string& ALine);

}  // namespace qv
