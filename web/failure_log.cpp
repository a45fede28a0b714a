#include "web/failure_log.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/errors.h"

namespace qv {
namespace {

constexpr auto kQuietPeriod = std::chrono::seconds(1);
constexpr size_t kMaxRequestShown = 200;

std::string Demangled(const std::type_info& AType) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : AType.name();
}

// Class name and message of a failure, as every error of the program is shown.
std::pair<std::string, std::string> Describe(std::exception_ptr AFailure) {
  try {
    std::rethrow_exception(AFailure);
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message()};
  } catch (const std::exception& e) {
    return {Demangled(typeid(e)), e.what()};
  } catch (...) {
    return {"unknown", "a failure that carries no message"};
  }
}

void WriteToStderr(const std::string& ALine) {
  const std::string line = ALine + "\n";
  // One write, so that the line never mixes with the status lines of another thread.
  ssize_t unused = write(STDERR_FILENO, line.data(), line.size());
  (void)unused;
}

TFailureLog& ProcessLog() {
  static TFailureLog log(std::chrono::steady_clock::now, WriteToStderr);
  return log;
}

}  // namespace

// No control character of a client's text reaches the operator's terminal, and a huge one is
// cut.
std::string PrintableClientText(const std::string& AText) {
  std::string out;
  for (char c : AText.substr(0, kMaxRequestShown))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (AText.size() > kMaxRequestShown) out += "...";
  return out;
}

TFailureLog::TFailureLog(TNow ANow, TWrite AWrite)
    : FNow(std::move(ANow)), FWrite(std::move(AWrite)) {}

void TFailureLog::Report(const std::string& AStep, const std::string& ARequest,
                         std::exception_ptr AFailure) {
  const auto [className, message] = Describe(AFailure);
  Tell(AStep + " " + className, "Request " + PrintableClientText(ARequest) +
                                    " closed without an answer (" + AStep +
                                    " failed): " + className + ": " + message);
}

void TFailureLog::Tell(const std::string& AKind, const std::string& ALine) {
  const TTime now = FNow();
  std::string line;
  {
    std::lock_guard lock(FLock);
    auto [it, first] = FKinds.try_emplace(AKind);
    TKind& kind = it->second;
    if (!first && now - kind.LastShown < kQuietPeriod) {
      ++kind.LeftOut;
      return;
    }
    line = ALine;
    if (kind.LeftOut) line += " [" + std::to_string(kind.LeftOut) + " more like it left out]";
    kind.LastShown = now;
    kind.LeftOut = 0;
  }
  FWrite(line);
}

void ReportRequestFailure(const std::string& AStep, const std::string& ARequest) {
  ReportRequestFailure(AStep, ARequest, std::current_exception());
}

void ReportRequestFailure(const std::string& AStep, const std::string& ARequest,
                          std::exception_ptr AFailure) {
  ProcessLog().Report(AStep, ARequest, AFailure);
}

void ReportRefusal(const std::string& AKind, const std::string& ALine) {
  ProcessLog().Tell(AKind, ALine);
}

}  // namespace qv
