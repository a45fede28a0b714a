// The NTLM AUTHENTICATE reader against a reference reader of the message layout (MS-NLMP
// 2.2.1.3): six security buffers (length, max length, offset) that must lie in the message
// and, when not empty, behind the 64-byte header; the flags at 60; the MIC at 72 when the
// NTLMv2 blob's MsvAvFlags say so, which then must not overlap any payload. Raw bytes, and
// messages written from the fuzz data with a real NTLMv2 blob.
//
// Input: one byte choosing the mode and the string form, then the message or its material.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/auth/ntlm_messages.h"

namespace {

uint32_t Le(std::string_view m, size_t at, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(m[at + k]);
  return v;
}

struct TRef {
  std::string Fields[6];  // LM, NT, domain, user, workstation, session key: raw bytes
  uint32_t Flags = 0;
  bool HasMic = false;
  std::string Mic;
};

// MsvAvFlags of the AV_PAIR list behind the 16-byte proof and the 28-byte blob header: the
// list is read up to MsvAvEOL; a pair running past the end spoils the whole list.
std::optional<std::string> AvFlags(std::string_view nt) {
  if (nt.size() < 44) return std::nullopt;
  std::string_view list = nt.substr(44);
  for (size_t at = 0; at + 4 <= list.size();) {
    uint32_t id = Le(list, at, 2), len = Le(list, at + 2, 2);
    if (at + 4 + len > list.size()) return std::nullopt;
    if (id == 0) return std::nullopt;
    if (id == 6) return std::string(list.substr(at + 4, len));
    at += 4 + len;
  }
  return std::nullopt;
}

std::optional<TRef> ReferenceRead(std::string_view m, bool AUnicode) {
  if (m.size() < 64 || m.substr(0, 8) != std::string_view("NTLMSSP\0", 8) || Le(m, 8, 4) != 3)
    return std::nullopt;
  TRef r;
  uint64_t firstPayload = m.size();
  for (int i = 0; i < 6; ++i) {
    uint64_t len = Le(m, 12 + 8 * i, 2), off = Le(m, 16 + 8 * i, 4);
    if (off + len > m.size()) return std::nullopt;
    if (len > 0 && off < 64) return std::nullopt;
    if (len > 0 && off < firstPayload) firstPayload = off;
    if ((i >= 2 && i <= 4) && AUnicode && len % 2 == 1) return std::nullopt;
    r.Fields[i] = std::string(m.substr(off, len));
  }
  r.Flags = Le(m, 60, 4);
  if (auto flags = AvFlags(r.Fields[1])) {
    if (flags->size() != 4) return std::nullopt;
    r.HasMic = (Le(*flags, 0, 4) & 2) != 0;
  }
  if (r.HasMic) {
    if (firstPayload < 88 || m.size() < 88) return std::nullopt;
    r.Mic = std::string(m.substr(72, 16));
  }
  return r;
}

std::u16string Text(const std::string& b, bool AUnicode) {
  std::u16string t;
  if (AUnicode) {
    for (size_t i = 0; i + 1 < b.size(); i += 2)
      t.push_back(
          static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8));
  } else {
    for (unsigned char c : b) t.push_back(c);
  }
  return t;
}

void Put(std::string& m, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) m.push_back(static_cast<char>(v >> (8 * k)));
}

// A well-formed AUTHENTICATE of fields cut from AMaterial, with an NTLMv2 blob whose AV list
// carries MsvAvFlags (MIC present or not), and the MIC in its place.
std::string Write(std::string_view AMaterial, bool AMic) {
  std::string parts[6];
  size_t p = 0;
  for (int i = 0; i < 6 && p <= AMaterial.size(); ++i) {
    size_t cut = AMaterial.find('\xff', p);
    if (cut == std::string_view::npos) cut = AMaterial.size();
    parts[i] = std::string(AMaterial.substr(p, cut - p));
    p = cut + 1;
  }
  for (int i = 2; i <= 4; ++i)
    if (parts[i].size() % 2) parts[i].pop_back();
  std::string blob = parts[1].substr(0, 16);
  blob.resize(16 + 28, '\x01');
  Put(blob, 6, 2);
  Put(blob, 4, 2);
  Put(blob, AMic ? 2 : 0, 4);
  Put(blob, 0, 2);
  Put(blob, 0, 2);
  parts[1] = blob + parts[1];
  std::string m("NTLMSSP\0", 8);
  Put(m, 3, 4);
  uint32_t off = 88;
  for (int i = 0; i < 6; ++i) {
    Put(m, static_cast<uint32_t>(parts[i].size()), 2);
    Put(m, static_cast<uint32_t>(parts[i].size()), 2);
    Put(m, off, 4);
    off += static_cast<uint32_t>(parts[i].size());
  }
  Put(m, 0xE2888215u, 4);
  m.append(8, '\x06');   // version
  m.append(16, '\x4d');  // MIC
  for (const std::string& f : parts) m += f;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  const bool unicode = AData[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  std::string written;
  if (AData[0] & 2) {
    if (rest.size() > 0xFF00) return 0;  // a field length is 16 bits
    written = Write(rest, AData[0] & 4);
    rest = written;
  }
  auto got = qv::ntlm::ParseAuthenticate(rest, unicode);
  auto want = ReferenceRead(rest, unicode);
  QV_FUZZ_CHECK(got.has_value() == want.has_value(), "reader %s, reference %s",
                got ? "read" : "refused", want ? "read" : "refused");
  if (written.size()) QV_FUZZ_CHECK(got.has_value(), "a well-formed message was refused");
  if (!got) return 0;
  QV_FUZZ_CHECK(got->LmResponse == want->Fields[0] && got->NtResponse == want->Fields[1] &&
                    got->EncryptedSessionKey == want->Fields[5],
                "byte fields differ");
  QV_FUZZ_CHECK(got->Domain == Text(want->Fields[2], unicode) &&
                    got->User == Text(want->Fields[3], unicode) &&
                    got->Workstation == Text(want->Fields[4], unicode),
                "text fields differ");
  QV_FUZZ_CHECK(got->Flags == want->Flags, "flags %08x, reference %08x", got->Flags, want->Flags);
  QV_FUZZ_CHECK(got->HasMic == want->HasMic && got->Mic == want->Mic, "MIC differs");
  if (written.size()) QV_FUZZ_CHECK(got->HasMic == ((AData[0] & 4) != 0), "MIC flag lost");
  return 0;
}
