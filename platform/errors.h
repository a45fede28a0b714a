#pragma once
// Errors are exceptions that carry a class name and a message.

#include <stdexcept>
#include <string>

namespace qv {

class Exception : public std::runtime_error {
 public:
  Exception(std::string className, const std::string& message)
      : std::runtime_error(message), className_(std::move(className)) {}
  const std::string& ClassName() const { return className_; }
  std::string Message() const { return what(); }

 private:
  std::string className_;
};

// A value outside its allowed range (for example a JPEG quality outside 1..100).
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("ERangeError", "Range check error") {}
};

// Integer arithmetic that left the 32-bit range.
class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("EIntOverflow", "Integer overflow") {}
};

// Ends the current operation without a message; callers drop it quietly.
class EAbort : public Exception {
 public:
  EAbort() : Exception("EAbort", "") {}
};

// A failure of the platform layer (X server, files, encoders' libraries).
class EPlatformError : public Exception {
 public:
  explicit EPlatformError(const std::string& message) : Exception("EPlatformError", message) {}
};

}  // namespace qv
