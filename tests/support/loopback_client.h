// A plain socket client for the tests that talk HTTP to an engine on this machine.
#pragma once

#include <cstdint>
#include <string>

namespace qv::test {

// A connection to 127.0.0.1:APort with a 10 s receive timeout; -1 when refused.
int ConnectLoopback(uint16_t APort);

// Sends ARequest on a connection of its own and reads until the server closes its side;
// "" when the connection is refused.
std::string ExchangeLoopback(uint16_t APort, const std::string& ARequest);

}  // namespace qv::test
