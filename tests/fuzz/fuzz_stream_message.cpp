// The messages a page sends on the viewer stream, against a reference written from the
// format's description: a kind byte, then for an acknowledgement exactly four bytes of
// serial (little-endian), for input 1..1024 bytes of printable ASCII without blanks.

#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "web/stream_protocol.h"

namespace {

struct TReference {
  bool Valid = false;
  uint8_t Kind = 0;
  uint32_t Serial = 0;
};

TReference Reference(std::string_view AIn) {
  TReference r;
  if (AIn.empty() || AIn.size() > qv::kMaxPageMessageBytes) return r;
  r.Kind = static_cast<uint8_t>(AIn[0]);
  std::string_view rest = AIn.substr(1);
  if (r.Kind == 1) {
    if (rest.size() != 4) return r;
    for (size_t i = 0; i < 4; ++i) r.Serial |= uint32_t(static_cast<uint8_t>(rest[i])) << (8 * i);
    r.Valid = true;
    return r;
  }
  if (r.Kind < 2 || r.Kind > 4 || rest.empty() || rest.size() > qv::kMaxInputQueryBytes) return r;
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127) return r;
  r.Valid = true;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view in(reinterpret_cast<const char*>(AData), ASize);
  const std::optional<qv::TPageMessage> got = qv::ParsePageMessage(in);
  const TReference want = Reference(in);
  QV_FUZZ_CHECK(got.has_value() == want.Valid, "valid %d, reference %d (%zu bytes)",
                int(got.has_value()), int(want.Valid), ASize);
  if (!got) return 0;
  QV_FUZZ_CHECK(static_cast<uint8_t>(got->Kind) == want.Kind, "kind %d, reference %d",
                int(got->Kind), int(want.Kind));
  if (want.Kind == 1) {
    QV_FUZZ_CHECK(got->Serial == want.Serial, "serial %u, reference %u", got->Serial, want.Serial);
  } else {
    QV_FUZZ_CHECK(got->Query == in.substr(1), "query differs (%zu bytes)", got->Query.size());
  }
  return 0;
}
