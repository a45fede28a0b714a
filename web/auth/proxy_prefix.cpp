#include "web/auth/proxy_prefix.h"

namespace qv {
namespace {

bool IsSegmentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// "/seg/seg": no empty, "." or ".." segment, which a browser would have resolved away.
bool IsPrefix(std::string_view A) {
  if (A.size() < 2 || A.front() != '/') return false;
  size_t start = 1;
  while (start <= A.size()) {
    size_t end = A.find('/', start);
    if (end == std::string_view::npos) end = A.size();
    std::string_view segment = A.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment)
      if (!IsSegmentChar(c)) return false;
    start = end + 1;
  }
  return true;
}

std::string_view Trim(std::string_view A) {
  while (!A.empty() && (A.front() == ' ' || A.front() == '\t')) A.remove_prefix(1);
  while (!A.empty() && (A.back() == ' ' || A.back() == '\t')) A.remove_suffix(1);
  return A;
}

}  // namespace

std::vector<std::string> ParseProxyPrefixes(std::string_view AText) {
  std::vector<std::string> out;
  while (true) {
    const size_t comma = AText.find(',');
    std::string_view item = Trim(AText.substr(0, comma));
    const std::string given(item);
    if (item.size() > 1 && item.back() == '/') item.remove_suffix(1);
    if (!item.empty() && !IsPrefix(item))
      throw EProxyPrefixError("Invalid ProxyPathPrefix '" + given +
                              "': give paths such as /desk or /desks/a, comma-separated");
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) return out;
    AText = AText.substr(comma + 1);
  }
}

bool UriNamesTarget(std::string_view AUri, std::string_view ATarget,
                    const std::vector<std::string>& APrefixes) {
  if (AUri == ATarget) return true;
  if (!ATarget.starts_with('/')) return false;
  for (const std::string& prefix : APrefixes) {
    if (AUri.size() == prefix.size() + ATarget.size() && AUri.starts_with(prefix) &&
        AUri.substr(prefix.size()) == ATarget)
      return true;
  }
  return false;
}

}  // namespace qv
