#pragma once
// An NTLMv2 client for the tests, built from MS-NLMP, with switches for the ways real clients
// differ (curl: no MIC, payload at 64; browsers: MIC and version, payload at 88) and for the
// faults the server has to catch.

#include <cstdint>
#include <string>

namespace qv::test {

struct TNtlmClientOptions {
  std::string User = "alice";
  std::string Domain = "WORKGROUP";
  std::string Password = "Wonder1and";
  std::string Workstation = "TESTBOX";
  bool Mic = true;
  bool KeyExchange = true;
  bool NtlmV1 = false;  // a 24-byte NT response instead of an NTLMv2 one
  bool BreakMic = false;
  // When not empty: sent as MsvAvChannelBindings (16 bytes, as over TLS).
  std::string ChannelBinding = "";
};

// A 32-byte NEGOTIATE like curl's and Chromium's, asking for Unicode, NTLM, extended session
// security, always-sign, 128-bit and key exchange.
std::string NtlmNegotiate();

// The AUTHENTICATE that answers ANegotiate / AChallenge (raw messages, not Base64).
std::string NtlmAuthenticate(const std::string& ANegotiate, const std::string& AChallenge,
                             const TNtlmClientOptions& AOptions);

}  // namespace qv::test
