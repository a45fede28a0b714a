#pragma once
// The hash, MAC and cipher primitives of Digest and NTLM, on OpenSSL. MD4 and RC4 live in
// OpenSSL's legacy provider; we load it together with the default provider into a library
// context of our own, so the rest of the process keeps its provider set untouched.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::auth {

using TBytes = std::vector<uint8_t>;

TBytes Md4(std::string_view AData);
TBytes Md5(std::string_view AData);
TBytes HmacMd5(const TBytes& AKey, std::string_view AData);
TBytes HmacSha256(const TBytes& AKey, std::string_view AData);
TBytes Rc4(const TBytes& AKey, const TBytes& AData);
TBytes RandomBytes(size_t ACount);

// Equal length and equal bytes, in time that depends only on the length.
bool ConstantTimeEqual(std::string_view A, std::string_view B);

std::string ToHex(const TBytes& ABytes);  // lower-case
std::string_view AsText(const TBytes& ABytes);

}  // namespace qv::auth
