// The anonymous machine id from the host name.
#include "services/crash_reporting/anonymous_machine_id.h"

#include "base/utf8.h"
#include "base/digest/sha256_hex.h"
#include "platform/self_process.h"

namespace korvane::crash_reporting {

std::string anonymous_machine_id_of(std::string_view host_name) {
  std::string salted = sanitize_utf8(host_name);
  salted += kMachineIdPlatform;
  salted += kMachineIdArch;
  // The digest call does not fail for SHA-256; an all-zero id keeps the user
  // record well formed if it ever did.
  const auto digest = digest::sha256_hex(salted);
  return digest ? digest->substr(0, 16) : std::string(16, '0');
}

std::string anonymous_machine_id() { return anonymous_machine_id_of(platform::host_name()); }

}  // namespace korvane::crash_reporting
