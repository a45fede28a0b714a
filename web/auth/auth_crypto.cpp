#include "web/auth/auth_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/errors.h"
#include "web/openssl_ptr.h"

namespace qv::auth {
namespace {

[[noreturn]] void Fail(const char* AWhat) {
  unsigned long code = ERR_get_error();
  char text[256] = "";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  throw EPlatformError(std::string("OpenSSL: ") + AWhat + (code ? std::string(": ") + text : ""));
}

// The library context with the default and legacy providers; made once, kept for the process.
OSSL_LIB_CTX* Context() {
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (!c) Fail("no library context");
    if (!OSSL_PROVIDER_load(c, "default")) Fail("default provider");
    if (!OSSL_PROVIDER_load(c, "legacy")) Fail("legacy provider (MD4, RC4)");
    return c;
  }();
  return ctx;
}

TBytes Digest(const char* AName, std::string_view AData) {
  TOpenSslPtr<EVP_MD, EVP_MD_free> md(EVP_MD_fetch(Context(), AName, nullptr));
  if (!md) Fail(AName);
  TOpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  TBytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (!ctx || !EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) ||
      !EVP_DigestUpdate(ctx.get(), AData.data(), AData.size()) ||
      !EVP_DigestFinal_ex(ctx.get(), out.data(), &len))
    Fail(AName);
  out.resize(len);
  return out;
}

TBytes Hmac(const char* ADigest, const TBytes& AKey, std::string_view AData) {
  TOpenSslPtr<EVP_MAC, EVP_MAC_free> mac(EVP_MAC_fetch(Context(), "HMAC", nullptr));
  if (!mac) Fail("HMAC");
  TOpenSslPtr<EVP_MAC_CTX, EVP_MAC_CTX_free> ctx(EVP_MAC_CTX_new(mac.get()));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(ADigest), 0),
      OSSL_PARAM_construct_end()};
  static const uint8_t kNoKey = 0;
  TBytes out(EVP_MAX_MD_SIZE);
  size_t len = 0;
  if (!ctx || !EVP_MAC_init(ctx.get(), AKey.empty() ? &kNoKey : AKey.data(), AKey.size(), params) ||
      !EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(AData.data()),
                      AData.size()) ||
      !EVP_MAC_final(ctx.get(), out.data(), &len, out.size()))
    Fail("HMAC");
  out.resize(len);
  return out;
}

}  // namespace

TBytes Md4(std::string_view AData) {
  return Digest("MD4", AData);
}
TBytes Md5(std::string_view AData) {
  return Digest("MD5", AData);
}
TBytes HmacMd5(const TBytes& AKey, std::string_view AData) {
  return Hmac("MD5", AKey, AData);
}
TBytes HmacSha256(const TBytes& AKey, std::string_view AData) {
  return Hmac("SHA256", AKey, AData);
}

TBytes Rc4(const TBytes& AKey, const TBytes& AData) {
  TOpenSslPtr<EVP_CIPHER, EVP_CIPHER_free> cipher(EVP_CIPHER_fetch(Context(), "RC4", nullptr));
  if (!cipher) Fail("RC4");
  TOpenSslPtr<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !EVP_EncryptInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, nullptr) ||
      !EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(AKey.size())) ||
      !EVP_EncryptInit_ex2(ctx.get(), nullptr, AKey.data(), nullptr, nullptr))
    Fail("RC4 key");
  TBytes out(AData.size() + 16);
  int len = 0;
  int tail = 0;
  if (!EVP_EncryptUpdate(ctx.get(), out.data(), &len, AData.data(),
                         static_cast<int>(AData.size())) ||
      !EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail))
    Fail("RC4");
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

TBytes RandomBytes(size_t ACount) {
  TBytes out(ACount);
  if (ACount && RAND_bytes_ex(Context(), out.data(), ACount, 0) != 1) Fail("random bytes");
  return out;
}

bool ConstantTimeEqual(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  return A.empty() || CRYPTO_memcmp(A.data(), B.data(), A.size()) == 0;
}

std::string ToHex(const TBytes& ABytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(ABytes.size() * 2);
  for (uint8_t b : ABytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string_view AsText(const TBytes& ABytes) {
  return {reinterpret_cast<const char*>(ABytes.data()), ABytes.size()};
}

}  // namespace qv::auth
