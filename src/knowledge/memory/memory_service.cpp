// Seams of the memory subsystem until its store lands.
#include "knowledge/memory/memory_service.h"

#include <atomic>
#include <utility>

#include "base/logging/log.h"
#include "knowledge/memory/memory_migration.h"

namespace korvane::memory {

// Hands first-use set-up to the legacy migration, and a consolidation request to whichever
// function is installed at that moment. The function sits in one process-wide atomic pointer that
// the install stores and every request loads. A request made before an install starts nothing and
// leaves only a debug line, so the install has to come first at start-up.
Result<void> initialize_if_needed(const std::filesystem::path& root) { return migrate_legacy_memory_if_needed(root); }

// The consolidation runs launch agents, which sit above this folder: start-up
// installs them here (memory_consolidation::install_consolidation_trigger, which
// also declares these two).
using ConsolidationTrigger = void (*)(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                      std::string_view task_id, const records::StateJson& state,
                                      std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token);
void install_consolidation_trigger(ConsolidationTrigger trigger);

namespace {
// Null means nothing is installed. Atomic, so an install and a request may come from different
// threads.
std::atomic<ConsolidationTrigger> installed_consolidation_trigger{nullptr};
}  // namespace

// A later install replaces the earlier one, and null brings back the skipping state.
void install_consolidation_trigger(ConsolidationTrigger trigger) { installed_consolidation_trigger.store(trigger); }

void maybe_trigger_consolidation(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                                 std::string_view task_id, const records::StateJson& state,
                                 std::optional<std::uint16_t> mcp_port, std::optional<std::string> mcp_token) {
  // Loaded once into a local, so the pointer tested is the pointer called even if an install lands
  // in between.
  if (const ConsolidationTrigger trigger = installed_consolidation_trigger.load()) {
    trigger(app, root, task_id, state, mcp_port, std::move(mcp_token));
    return;
  }
  logging::log_debug("korvane_lib::memory", "memory consolidation skipped: no consolidation runs installed",
                     {{"task_id", task_id}});
}

}  // namespace korvane::memory
