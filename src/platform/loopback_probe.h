// Whether something on this machine accepts connections on a loopback port, for
// telling an agent's builder at once that the local server it is pointed at is
// not there.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvane::platform {

// True when a TCP connection to 127.0.0.1:`port` is accepted within `limit`;
// the connection is closed again at once.
bool loopback_port_accepts(std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace korvane::platform
