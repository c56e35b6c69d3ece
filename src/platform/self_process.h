// Facts about the running process itself: its executable, its pid and the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace korvane::platform {

// The executable this process runs (the launcher, also inside the application library).
Result<std::filesystem::path> current_executable();

std::uint32_t process_id();

// The host's name; empty when the system gives none.
std::string host_name();

}  // namespace korvane::platform
