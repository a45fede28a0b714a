#include "web/auth/ntlm_user_file.h"

#include <fstream>

#include "platform/text/utf16.h"
#include "web/auth/ntlm_crypto.h"
#include "web/auth/utf16_text.h"

namespace qv::ntlm {
namespace {

std::vector<std::string_view> Split(std::string_view ALine, char ASep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t pos = ALine.find(ASep, start);
    out.push_back(ALine.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos) return out;
    start = pos + 1;
  }
}

bool AllDigits(std::string_view A) {
  if (A.empty()) return false;
  for (char c : A)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<auth::TBytes> HexHash(std::string_view A) {
  if (A.size() != 32) return std::nullopt;
  auth::TBytes out;
  for (size_t i = 0; i < 32; i += 2) {
    int v = 0;
    for (size_t k = 0; k < 2; ++k) {
      char c = A[i + k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

bool LooksLikeSmbpasswd(const std::vector<std::string_view>& AFields) {
  return AFields.size() >= 6 && AllDigits(AFields[1]) && AFields[2].size() == 32 &&
         AFields[3].size() == 32 && AFields[4].starts_with('[');
}

}  // namespace

std::optional<TUserFileEntry> ParseUserFileLine(std::string_view ALine) {
  while (!ALine.empty() && (ALine.back() == '\r' || ALine.back() == '\n')) ALine.remove_suffix(1);
  if (ALine.empty() || ALine.front() == '#') return std::nullopt;
  auto fields = Split(ALine, ':');
  TUserFileEntry entry;
  if (LooksLikeSmbpasswd(fields)) {
    if (fields[4].find('D') != std::string_view::npos) return std::nullopt;
    auto hash = HexHash(fields[3]);
    if (!hash) return std::nullopt;  // "XXXX...": no NT password
    entry.AnyDomain = true;
    entry.User = Utf8ToUtf16(fields[0]);
    entry.NtHash = std::move(*hash);
  } else {
    if (fields.size() < 3) return std::nullopt;
    size_t passwordAt = fields[0].size() + 1 + fields[1].size() + 1;
    entry.Domain = Utf8ToUtf16(fields[0]);
    entry.User = Utf8ToUtf16(fields[1]);
    entry.NtHash = NtHash(ALine.substr(passwordAt));
  }
  if (entry.User.empty()) return std::nullopt;
  return entry;
}

std::optional<std::vector<TUserFileEntry>> ReadUserFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<TUserFileEntry> out;
  std::string line;
  while (std::getline(in, line))
    if (auto entry = ParseUserFileLine(line)) out.push_back(std::move(*entry));
  if (in.bad()) return std::nullopt;
  return out;
}

std::vector<const TUserFileEntry*> MatchingEntries(const std::vector<TUserFileEntry>& AEntries,
                                                   const TNtlmLogon& ALogon) {
  std::vector<const TUserFileEntry*> out;
  for (const auto& e : AEntries) {
    if (!auth::SameTextIgnoringCase(e.User, ALogon.User)) continue;
    if (!e.AnyDomain && !ALogon.Domain.empty() &&
        !auth::SameTextIgnoringCase(e.Domain, ALogon.Domain))
      continue;
    out.push_back(&e);
  }
  return out;
}

}  // namespace qv::ntlm
