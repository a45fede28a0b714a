#include "app/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/text/utf16.h"

namespace qv {
namespace {

constexpr size_t kMaxValueChars = 2047;

enum class TEncoding { Plain, Utf8Bom, Utf16Le, Utf16Be };

// The file as lines of UTF-8 text, with what is needed to write it back in its own form.
struct TIniText {
  TEncoding Encoding = TEncoding::Plain;
  std::string LineEnd = "\n";
  bool FinalLineEnd = true;
  bool FinalCr = false;  // the last line, without a line end, ended in a CR the reader dropped
  std::vector<std::string> Lines;
};

std::string SwapPairs(std::string ABytes) {
  for (size_t i = 0; i + 1 < ABytes.size(); i += 2) std::swap(ABytes[i], ABytes[i + 1]);
  return ABytes;
}

std::optional<TIniText> Decode(const std::string& ABytes) {
  TIniText text;
  std::string body;
  if (ABytes.starts_with("\xFF\xFE")) {
    text.Encoding = TEncoding::Utf16Le;
    auto utf8 = Utf16LeToUtf8(ABytes.substr(2));
    if (!utf8) return std::nullopt;
    body = *utf8;
  } else if (ABytes.starts_with("\xFE\xFF")) {
    text.Encoding = TEncoding::Utf16Be;
    auto utf8 = Utf16LeToUtf8(SwapPairs(ABytes.substr(2)));
    if (!utf8) return std::nullopt;
    body = *utf8;
  } else if (ABytes.starts_with("\xEF\xBB\xBF")) {
    text.Encoding = TEncoding::Utf8Bom;
    body = ABytes.substr(3);
  } else {
    body = ABytes;
  }
  size_t firstNl = body.find('\n');
  if (firstNl != std::string::npos && firstNl > 0 && body[firstNl - 1] == '\r')
    text.LineEnd = "\r\n";
  text.FinalLineEnd = body.empty() || body.back() == '\n';
  text.FinalCr = !text.FinalLineEnd && body.back() == '\r';
  std::string line;
  std::istringstream in(body);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.Lines.push_back(line);
  }
  return text;
}

std::string Encode(const TIniText& AText) {
  std::string body;
  for (size_t i = 0; i < AText.Lines.size(); ++i) {
    body += AText.Lines[i];
    // A line that still ends in CR had one more, which the reader took for its line end.
    const bool lostCr = !AText.Lines[i].empty() && AText.Lines[i].back() == '\r';
    if (i + 1 < AText.Lines.size() || AText.FinalLineEnd)
      body += lostCr && AText.LineEnd == "\n" ? "\r\n" : AText.LineEnd;
    else if (AText.FinalCr)
      body += '\r';
  }
  switch (AText.Encoding) {
    case TEncoding::Utf16Le:
      return "\xFF\xFE" + Utf8ToUtf16Le(body);
    case TEncoding::Utf16Be:
      return "\xFE\xFF" + SwapPairs(Utf8ToUtf16Le(body));
    case TEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + body;
    case TEncoding::Plain:
      break;
  }
  return body;
}

std::string TrimBlanks(const std::string& AText) {
  size_t b = AText.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = AText.find_last_not_of(" \t");
  return AText.substr(b, e - b + 1);
}

bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (fold(A[i]) != fold(B[i])) return false;
  }
  return true;
}

// The section name of a header line, or nothing for any other line.
std::optional<std::string> SectionOf(const std::string& ALine) {
  std::string t = TrimBlanks(ALine);
  if (t.empty() || t[0] != '[') return std::nullopt;
  size_t close = t.find(']');
  return TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key of a "key=value" line.
std::optional<std::string> KeyOf(const std::string& ALine) {
  size_t eq = ALine.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return TrimBlanks(ALine.substr(0, eq));
}

// The lines [First, End) that belong to a section, after its header; nothing when missing.
struct TSectionSpan {
  size_t Header = 0;
  size_t End = 0;
};

std::optional<TSectionSpan> FindSection(const TIniText& AText, const std::string& ASection) {
  for (size_t i = 0; i < AText.Lines.size(); ++i) {
    auto name = SectionOf(AText.Lines[i]);
    if (!name || !SameName(*name, ASection)) continue;
    size_t end = i + 1;
    while (end < AText.Lines.size() && !SectionOf(AText.Lines[end])) ++end;
    return TSectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const TIniText& AText, const TSectionSpan& ASpan,
                              const std::string& AKey) {
  for (size_t i = ASpan.Header + 1; i < ASpan.End; ++i) {
    auto key = KeyOf(AText.Lines[i]);
    if (key && SameName(*key, AKey)) return i;
  }
  return std::nullopt;
}

// Cuts a UTF-8 value to its first 2047 characters.
std::string LimitChars(const std::string& AValue) {
  size_t chars = 0;
  for (size_t i = 0; i < AValue.size(); ++i) {
    if ((static_cast<unsigned char>(AValue[i]) & 0xC0) == 0x80) continue;
    if (chars == kMaxValueChars) return AValue.substr(0, i);
    ++chars;
  }
  return AValue;
}

std::string ValueOf(const std::string& ALine) {
  std::string v = TrimBlanks(ALine.substr(ALine.find('=') + 1));
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    v = v.substr(1, v.size() - 2);
  return LimitChars(v);
}

enum class TReadResult { Read, Missing, Failed };

TReadResult ReadBytes(const std::string& AFileName, std::string& ABytes) {
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) return errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return TReadResult::Failed;
  ABytes = all.str();
  return TReadResult::Read;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& ASection, const std::string& AKey,
                                 const std::string& ADefault) const {
  std::string bytes;
  if (ReadBytes(FFileName, bytes) != TReadResult::Read) return ADefault;
  auto text = Decode(bytes);
  if (!text) return ADefault;
  auto span = FindSection(*text, ASection);
  if (!span) return ADefault;
  auto line = FindKey(*text, *span, AKey);
  return line ? ValueOf(text->Lines[*line]) : ADefault;
}

int32_t TIniFile::ReadInteger(const std::string& ASection, const std::string& AKey,
                              int32_t ADefault) const {
  int32_t value = 0;
  return ParseIniInteger(ReadString(ASection, AKey, ""), value) ? value : ADefault;
}

void TIniFile::WriteString(const std::string& ASection, const std::string& AKey,
                           const std::string& AValue) const {
  std::string bytes;
  TReadResult read = ReadBytes(FFileName, bytes);
  if (read == TReadResult::Failed) throw EIniFileException(FFileName);
  std::optional<TIniText> text = read == TReadResult::Read ? Decode(bytes) : TIniText{};
  // A file we cannot make sense of is not overwritten: it may hold something of value.
  if (!text) throw EIniFileException(FFileName);
  std::string line = AKey + "=" + AValue;
  auto span = FindSection(*text, ASection);
  if (!span) {
    text->Lines.push_back("[" + ASection + "]");
    text->Lines.push_back(line);
    text->FinalLineEnd = true;
  } else if (auto at = FindKey(*text, *span, AKey)) {
    text->Lines[*at] = line;
  } else {
    size_t insert = span->End;
    while (insert > span->Header + 1 && TrimBlanks(text->Lines[insert - 1]).empty()) --insert;
    text->Lines.insert(text->Lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
    if (insert == text->Lines.size() - 1) text->FinalLineEnd = true;
  }
  std::string out = Encode(*text);
  // The file may hold a password: a new one is readable by its owner alone.
  int fd = open(FFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EIniFileException(FFileName);
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool closed = close(fd) == 0;
  if (done != out.size() || !closed) throw EIniFileException(FFileName);
}

bool ParseIniInteger(const std::string& AText, int32_t& AValue) {
  std::string t = AText;
  bool negative = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
    if (digit >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // Hexadecimal is a 32-bit pattern: 0xFFFFFFFF is -1.
    auto pattern = static_cast<int32_t>(static_cast<uint32_t>(value));
    AValue = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(pattern)) : pattern;
    return true;
  }
  int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  AValue = static_cast<int32_t>(signedValue);
  return true;
}

}  // namespace qv
