#pragma once
// Reading an Authorization header value: its scheme word and its credentials, and the
// comma-separated name=value list that Digest credentials are.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::auth {

struct TCredentials {
  std::string Scheme;  // as sent; compare ignoring case
  std::string Rest;    // everything after the scheme word and its blanks
};

TCredentials SplitCredentials(std::string_view AValue);
bool SameWord(std::string_view A, std::string_view B);  // ASCII case-insensitive

// name=token or name="quoted string" pairs, names lower-cased. nullopt on a syntax error or a
// repeated name.
std::optional<std::map<std::string, std::string>> ParseAuthParams(std::string_view AText);

}  // namespace qv::auth
