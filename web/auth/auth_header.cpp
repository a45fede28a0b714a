#include "web/auth/auth_header.h"

namespace qv::auth {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// RFC 7230 tchar
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

void SkipBlanks(std::string_view AText, size_t& APos) {
  while (APos < AText.size() && IsBlank(AText[APos])) ++APos;
}

}  // namespace

TCredentials SplitCredentials(std::string_view AValue) {
  size_t pos = 0;
  SkipBlanks(AValue, pos);
  size_t start = pos;
  while (pos < AValue.size() && !IsBlank(AValue[pos])) ++pos;
  TCredentials out;
  out.Scheme = std::string(AValue.substr(start, pos - start));
  SkipBlanks(AValue, pos);
  size_t end = AValue.size();
  while (end > pos && IsBlank(AValue[end - 1])) --end;
  out.Rest = std::string(AValue.substr(pos, end - pos));
  return out;
}

bool SameWord(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Lower(A[i]) != Lower(B[i])) return false;
  return true;
}

std::optional<std::map<std::string, std::string>> ParseAuthParams(std::string_view AText) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (true) {
    // Empty list elements (",,") are allowed by the list syntax.
    while (pos < AText.size() && (IsBlank(AText[pos]) || AText[pos] == ',')) ++pos;
    if (pos == AText.size()) break;
    std::string name;
    while (pos < AText.size() && IsTokenChar(AText[pos])) name += Lower(AText[pos++]);
    if (name.empty()) return std::nullopt;
    SkipBlanks(AText, pos);
    if (pos == AText.size() || AText[pos] != '=') return std::nullopt;
    ++pos;
    SkipBlanks(AText, pos);
    std::string value;
    if (pos < AText.size() && AText[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < AText.size()) {
        char c = AText[pos++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (pos == AText.size()) return std::nullopt;
          c = AText[pos++];
        }
        value += c;
      }
      if (!closed) return std::nullopt;
    } else {
      while (pos < AText.size() && IsTokenChar(AText[pos])) value += AText[pos++];
      if (value.empty()) return std::nullopt;
    }
    if (!out.emplace(std::move(name), std::move(value)).second) return std::nullopt;
    SkipBlanks(AText, pos);
    if (pos < AText.size() && AText[pos] != ',') return std::nullopt;
  }
  return out;
}

}  // namespace qv::auth
