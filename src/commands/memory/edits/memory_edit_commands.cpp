// Each body runs in the command call: the reads only read the two usage logs,
// detection and resolution hold the memory lock around quick file work only.
#include "commands/memory/edits/memory_edit_commands.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/reply/command_area_table.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_external_edits.h"
#include "store/memory/memory_usage_reads.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

constexpr std::uint64_t kDefaultReads = 20;
constexpr std::uint64_t kMostReads = 100;

Result<std::string> get_recent_memory_reads(const AreaCall& call) {
  const auto limit = KORVANE_TRY(call.arg<std::optional<std::uint64_t>>("limit"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const std::uint64_t wanted = std::min(limit.value_or(kDefaultReads), kMostReads);
  const auto records = KORVANE_TRY(memory::get_recent_memory_reads(root, static_cast<std::size_t>(wanted)));
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& record : records) {
    list.push_back({{"entryId", record.entry_id},
                    {"taskId", record.task_id},
                    {"stage", record.stage},
                    {"timestamp", record.timestamp}});
  }
  return ordered_json_text(list);
}

Result<std::string> detect_external_edits(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto edits = KORVANE_TRY(memory::detect_external_edits(memory::memory_entries_cache(call.state), root));
  return memory::pending_external_edits_json(edits);
}

Result<std::string> resolve_external_edit(const AreaCall& call) {
  const std::string file = KORVANE_TRY(call.arg<std::string>("file"));
  const auto action = KORVANE_TRY(call.arg<memory::ExternalEditAction>("action"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  // The store's writers take this lock before the memory lock, in the same order.
  const auto store = KORVANE_TRY(call.state.memory_store_mutex.lock_or_fail("memory_store_mutex poisoned: "));
  KORVANE_TRY(memory::resolve_external_edit(call.app, memory::memory_entries_cache(call.state), root, file, action));
  return std::string(kNullAnswer);
}

constexpr AreaCommand kMemoryEdits[] = {
    {"get_recent_memory_reads", get_recent_memory_reads},
    {"detect_external_edits", detect_external_edits},
    {"resolve_external_edit", resolve_external_edit},
};

}  // namespace

bool dispatch_memory_edits_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kMemoryEdits);
}

}  // namespace korvane::commands
