#pragma once
// The query list of "/" and "/mouse": items separated by "&" or blanks, quoted items, values
// taken raw (no percent-decoding, "+" stays "+").

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TQueryList {
 public:
  explicit TQueryList(std::string_view AParams);
  const std::vector<std::string>& Items() const { return FItems; }
  // The text after the first "=" of the first item whose name (the text before its first
  // "=") equals AKey ignoring the case of A to Z; empty when no item matches.
  std::string Value(std::string_view AKey) const;

 private:
  std::vector<std::string> FItems;
};

}  // namespace qv
