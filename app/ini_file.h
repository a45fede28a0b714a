#pragma once
// A small INI ("profile") file reader and writer with the rules the settings file relies on:
// - section and key names match without regard to ASCII case, the first match wins;
// - a value loses its surrounding blanks and one pair of enclosing quotation marks, and at
//   most 2047 characters of it arrive; a missing file, section or key gives the default;
//   reading never creates the file;
// - every write reads the file afresh and writes it whole at once: keys and lines that are
//   not written are left as they are, a missing section is added at the end, a missing key
//   at the end of its section;
// - a new file is UTF-8 (the system's code page); a file in UTF-16 with a byte-order mark
//   stays UTF-16, a UTF-8 byte-order mark stays too, and so do CR LF line ends.

#include <string>

#include "platform/errors.h"

namespace qv {

// A write that the system refused; the message is "Unable to write to <path>".
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& AFileName)
      : Exception("EIniFileException", "Unable to write to " + AFileName) {}
};

class TIniFile {
 public:
  explicit TIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {}

  const std::string& FileName() const { return FFileName; }
  std::string ReadString(const std::string& ASection, const std::string& AKey,
                         const std::string& ADefault) const;
  // Decimal, or hexadecimal after "$", "x" or "0x" (a 32-bit pattern); ADefault for anything
  // that is not such an integer.
  int32_t ReadInteger(const std::string& ASection, const std::string& AKey, int32_t ADefault) const;
  // Raises EIniFileException when the file cannot be written.
  void WriteString(const std::string& ASection, const std::string& AKey,
                   const std::string& AValue) const;

 private:
  std::string FFileName;
};

// The integer reading rule of ReadInteger, on its own.
bool ParseIniInteger(const std::string& AText, int32_t& AValue);

}  // namespace qv
