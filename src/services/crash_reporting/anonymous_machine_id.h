// The anonymous machine id: who a report came from when no builder identity is
// known, stable for one host name and carrying no readable part of it.
#pragma once

#include <string>
#include <string_view>

namespace korvane::crash_reporting {

// The platform and architecture texts hashed after the host name.
inline constexpr std::string_view kMachineIdPlatform = "linux";
#if defined(__aarch64__)
inline constexpr std::string_view kMachineIdArch = "aarch64";
#else
inline constexpr std::string_view kMachineIdArch = "x86_64";
#endif

// The first 8 bytes of SHA-256(host name + platform + architecture) as 16
// lower-case hexadecimal digits. An unknown host name counts as empty.
std::string anonymous_machine_id();

// The same for a given host name (invalid UTF-8 replaced first).
std::string anonymous_machine_id_of(std::string_view host_name);

}  // namespace korvane::crash_reporting
