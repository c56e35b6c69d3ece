// The memory subsystem's entry points used by project opening and task
// completion. The memory store itself arrives with its own subsystem; until
// then these are seams that report it as missing and never claim success.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::memory {

inline constexpr std::string_view kMemoryNotAvailable = "Memory is not available yet";

// Memory start-up of a project (migration of older markdown memory files).
// Fails with kMemoryNotAvailable until the memory store exists.
Result<void> initialize_if_needed(const std::filesystem::path& root);

// Counts a completed task and may start a consolidation in the background;
// failures are only logged. Until the memory store exists it logs at debug
// level and does nothing.
void maybe_trigger_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                 std::string_view task_id, const records::StateJson& state,
                                 std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token);

}  // namespace korvane::memory
