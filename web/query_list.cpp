#include "web/query_list.h"

#include "web/ascii_text.h"

namespace qv {
namespace {

bool IsBlank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

TQueryList::TQueryList(std::string_view AParams) {
  const std::string_view s = AParams;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && IsBlank(s[i])) ++i;
  };
  skipBlanks();
  while (i < s.size()) {
    std::string item;
    if (s[i] == '"') {
      ++i;
      while (i < s.size()) {
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += s[i++];
      }
    } else {
      while (i < s.size() && s[i] != '&' && !IsBlank(s[i])) item += s[i++];
    }
    FItems.push_back(std::move(item));
    skipBlanks();
    if (i < s.size() && s[i] == '&') {
      ++i;
      if (i == s.size()) FItems.emplace_back();
      skipBlanks();
    }
  }
}

std::string TQueryList::Value(std::string_view AKey) const {
  for (const std::string& item : FItems) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    if (SameTextAscii(std::string_view(item).substr(0, eq), AKey)) return item.substr(eq + 1);
  }
  return std::string();
}

}  // namespace qv
