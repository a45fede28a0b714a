#pragma once
// The NTLM user file: one account per line, either "DOMAIN:USER:PASSWORD" (the password is
// the rest of the line, colons included) or a smbpasswd line "user:uid:LMHASH:NTHASH:[flags]:
// LCT-...:" whose NT hash stands for the password. Blank lines and lines starting with "#"
// are skipped, as are disabled smbpasswd accounts and accounts without an NT hash.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/auth/ntlm_logon.h"

namespace qv::ntlm {

struct TUserFileEntry {
  std::u16string Domain;
  bool AnyDomain = false;  // smbpasswd lines name no domain: local accounts of this machine
  std::u16string User;
  auth::TBytes NtHash;
};

std::optional<TUserFileEntry> ParseUserFileLine(std::string_view ALine);
// nullopt when the file cannot be read.
std::optional<std::vector<TUserFileEntry>> ReadUserFile(const std::string& APath);

// The entries that may hold the account: the user name ignoring case, and the domain ignoring
// case unless the client sent none.
std::vector<const TUserFileEntry*> MatchingEntries(const std::vector<TUserFileEntry>& AEntries,
                                                   const TNtlmLogon& ALogon);

}  // namespace qv::ntlm
