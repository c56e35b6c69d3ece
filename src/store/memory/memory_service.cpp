// Seams of the memory subsystem until its store lands.
#include "store/memory/memory_service.h"

#include <utility>

#include "base/logging/log.h"
#include "store/memory/memory_migration.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::memory {

Result<void> initialize_if_needed(MemoryEntriesCache& cache, const std::filesystem::path& root) {
  return migrate_legacy_memory_if_needed(cache, root);
}

void maybe_trigger_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                 std::string_view task_id, const records::StateJson& state,
                                 std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token) {
  // The consolidation runs launch agents, which sit above this folder: they
  // come as a hook of the application's services.
  const auto services = state::services_of(app);
  if (services->consolidation_trigger) {
    services->consolidation_trigger(app, root, task_id, state, mcp_port, std::move(mcp_token));
    return;
  }
  logging::log_debug("korvane_lib::memory", "memory consolidation skipped: no consolidation runs in the services",
                     {{"task_id", task_id}});
}

}  // namespace korvane::memory
