// Seams of the memory subsystem until its store lands.
#include "memory/memory_service.h"

#include "logging/log.h"

namespace korvane::memory {

Result<void> initialize_if_needed(const std::filesystem::path& root) {
  (void)root;
  return fail(std::string(kMemoryNotAvailable));
}

void maybe_trigger_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                 std::string_view task_id, const records::StateJson& state,
                                 std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token) {
  (void)app;
  (void)root;
  (void)state;
  (void)mcp_port;
  (void)mcp_token;
  logging::log_debug("korvane_lib::memory", "memory consolidation skipped: memory is not available yet",
                     {{"task_id", task_id}});
}

}  // namespace korvane::memory
