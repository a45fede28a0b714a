#include "platform/protect/protect.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/protect/protect_key.h"
#include "platform/text/base64.h"
#include "platform/text/utf16.h"

namespace qv {
namespace {

// Blob layout: version byte, 12-byte nonce, cipher text, 16-byte tag. The version byte is
// also authenticated, so a blob cannot be passed off as another layout.
constexpr uint8_t kVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

TCipherCtx NewCtx() {
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw EProtectError("No cipher context");
  return ctx;
}

std::string Encrypt(const TProtectKey& AKey, const std::string& APlain) {
  std::string blob(1 + kNonceSize, '\0');
  blob[0] = static_cast<char>(kVersion);
  auto* nonce = reinterpret_cast<unsigned char*>(blob.data() + 1);
  if (RAND_bytes(nonce, kNonceSize) != 1) throw EProtectError("No random bytes for the nonce");
  TCipherCtx ctx = NewCtx();
  std::string cipher(APlain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  int len = 0;
  int tail = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(blob.data());
  bool ok =
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, 1) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(APlain.data()),
                        static_cast<int>(APlain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + APlain.size()) == 1;
  if (!ok) throw EProtectError("The password could not be encrypted");
  return blob + cipher;
}

std::optional<std::string> Decrypt(const TProtectKey& AKey, const std::string& ABlob) {
  if (ABlob.size() < 1 + kNonceSize + kTagSize || static_cast<uint8_t>(ABlob[0]) != kVersion)
    return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(ABlob.data());
  size_t cipherSize = ABlob.size() - 1 - kNonceSize - kTagSize;
  std::string plain(cipherSize, '\0');
  std::vector<unsigned char> tag(bytes + ABlob.size() - kTagSize, bytes + ABlob.size());
  TCipherCtx ctx = NewCtx();
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int len = 0;
  int tail = 0;
  bool ok =
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), bytes + 1) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes, 1) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &len, bytes + 1 + kNonceSize,
                        static_cast<int>(cipherSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace

std::string ProtectKeyFileName() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw EProtectError("Neither XDG_CONFIG_HOME nor HOME is set");
    base = std::string(home) + "/.config";
  }
  return base + "/quorvel-server/protect.key";
}

std::string ProtectPassword(const std::string& APassword) {
  auto key = LoadProtectKey(ProtectKeyFileName(), true);
  return Base64Encode(Encrypt(*key, Utf8ToUtf16Le(APassword)));
}

std::optional<std::string> UnprotectPassword(const std::string& AStored) {
  auto blob = Base64Decode(AStored);
  if (!blob) return std::nullopt;
  try {
    auto key = LoadProtectKey(ProtectKeyFileName(), false);
    if (!key) return std::nullopt;
    auto plain = Decrypt(*key, *blob);
    if (!plain) return std::nullopt;
    return Utf16LeToUtf8(*plain);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

}  // namespace qv
