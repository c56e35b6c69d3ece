// Memory-store write guard: keeps agents out of the agent CLI's machine-local memory folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/guards/guard_options.h"

namespace korvane::guards {

inline constexpr std::string_view kMemoryWriteGuardWord = "__memory-write-guard";

// Claims the call when argument 1 is the guard word; then always exit code 0.
std::optional<int> run_memory_write_guard(CommandLine args);

std::string memory_refusal_message(std::string_view path);

}  // namespace korvane::guards
