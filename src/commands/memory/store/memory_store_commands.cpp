// The store commands of the memory view. The changing ones hold
// memory_store_mutex from before the store loads the entries until after the
// analytics event; the listing and the health report take no lock, since
// entries.jsonl is replaced in one step.
#include "commands/memory/store/memory_store_commands.h"

#include <array>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/reply/command_area_table.h"
#include "services/telemetry/memory_analytics.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_set_aside.h"
#include "store/memory/memory_writes.h"
#include "records/memory_entry/memory_entry.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

using nlohmann::ordered_json;

struct HealthRow {
  std::string_view category;
  std::string_view label;
  std::string_view file;
  std::uint32_t soft_target;
};

// The health report's own order: workflows before decisions.
constexpr std::array<HealthRow, 9> kHealthRows{{
    {"tech-stack", "Tech Stack", "project-facts.md", 20},
    {"convention", "Conventions", "project-facts.md", 40},
    {"pattern", "Patterns", "project-facts.md", 60},
    {"preference", "Preferences", "builder-preferences.md", 30},
    {"correction", "Corrections", "builder-preferences.md", 20},
    {"workflow", "Workflows", "workflows.md", 20},
    {"decision", "Decisions", "decisions.md", 40},
    {"mistake", "Mistakes", "mistakes.md", 30},
    {"anti-pattern", "Anti-Patterns", "mistakes.md", 20},
}};

constexpr std::string_view kSupersedeSource = "ui-supersede";

void add_one(std::uint32_t& count) {
  if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
}

std::string entry_answer(const memory::StoredMemory& stored) {
  return ordered_json_text(records::memory_entry_value(stored.entry));
}

Result<std::string> list_memory_entries(const AreaCall& call) {
  const auto include_archived = KORVANE_TRY(call.arg<std::optional<bool>>("includeArchived"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  std::string listed = KORVANE_TRY(memory::memory_store_listing_text(memory::memory_entries_cache(call.state), root,
                                                                     include_archived.value_or(false)));
  if (telemetry::telemetry_throttle_allows(call.state, "memory.used", "browse", std::chrono::seconds(60)))
    telemetry::track_memory_used(call.state, "browse", std::nullopt, std::nullopt);
  return listed;
}

Result<std::string> update_memory_entry(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("id"));
  const auto summary = KORVANE_TRY(call.arg<std::optional<std::string>>("summary"));
  const auto content = KORVANE_TRY(call.arg<std::optional<std::string>>("content"));
  const auto importance = KORVANE_TRY(call.arg<std::optional<float>>("importance"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto held = KORVANE_TRY(call.state.memory_store_mutex.lock_or_fail("memory_store_mutex poisoned: "));
  const auto stored = KORVANE_TRY(memory::memory_store_update(call.app, memory::memory_entries_cache(call.state), root,
                                                              id, memory::MemoryChange{summary, content, importance}));
  telemetry::track_memory_used(call.state, "edit", id, std::nullopt);
  return entry_answer(stored);
}

Result<std::string> archive_memory_entry(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("id"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto held = KORVANE_TRY(call.state.memory_store_mutex.lock_or_fail("memory_store_mutex poisoned: "));
  const auto stored =
      KORVANE_TRY(memory::memory_store_archive(call.app, memory::memory_entries_cache(call.state), root, id));
  telemetry::track_memory_used(call.state, "archive", id, std::nullopt);
  return entry_answer(stored);
}

Result<std::string> supersede_memory_entry(const AreaCall& call) {
  const auto old_id = KORVANE_TRY(call.arg<std::string>("oldId"));
  const auto summary = KORVANE_TRY(call.arg<std::string>("summary"));
  const auto content = KORVANE_TRY(call.arg<std::string>("content"));
  const auto importance = KORVANE_TRY(call.arg<float>("importance"));
  const auto source = KORVANE_TRY(call.arg<std::optional<std::string>>("sourceTaskId"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto held = KORVANE_TRY(call.state.memory_store_mutex.lock_or_fail("memory_store_mutex poisoned: "));
  const memory::MemoryText text{summary, content, importance};
  const auto stored =
      KORVANE_TRY(memory::memory_store_supersede(call.app, memory::memory_entries_cache(call.state), root, old_id, text,
                                                 source ? std::string_view(*source) : kSupersedeSource));
  // "ui-supersede" never reaches the event.
  std::optional<std::string_view> task;
  if (source) task = *source;
  telemetry::track_memory_used(call.state, "supersede", stored.entry_id, task);
  return entry_answer(stored);
}

Result<std::string> get_memory_health(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto entries = KORVANE_TRY(memory::load_memory_entry_records(memory::memory_entries_cache(call.state), root));
  struct Tally {
    std::uint32_t active = 0;
    std::uint32_t archived = 0;
  };
  std::map<std::string, Tally, std::less<>> tally;
  Tally total;
  for (const auto& entry : entries) {
    Tally& row = tally[entry.category];
    add_one(entry.archived ? row.archived : row.active);
    add_one(entry.archived ? total.archived : total.active);
  }
  ordered_json categories = ordered_json::array();
  for (const HealthRow& row : kHealthRows) {
    const auto found = tally.find(row.category);
    const Tally counts = found == tally.end() ? Tally{} : found->second;
    ordered_json item;
    item["category"] = std::string(row.category);
    item["categoryLabel"] = std::string(row.label);
    item["file"] = std::string(row.file);
    item["countActive"] = counts.active;
    item["countArchived"] = counts.archived;
    item["softTarget"] = row.soft_target;
    categories.push_back(std::move(item));
  }
  const memory::ProjectMemoryMeta meta = memory::load_project_memory_meta(root);
  ordered_json health;
  health["categories"] = std::move(categories);
  if (auto last = memory::last_consolidation(meta)) health["lastConsolidation"] = codec::to_ordered_value(*last);
  health["tasksSinceConsolidation"] = meta.tasks_since_consolidation;
  health["totalActive"] = total.active;
  health["totalArchived"] = total.archived;
  // What no entry could be read from, so a builder or an agent sees memory that is lost.
  ordered_json set_aside = ordered_json::array();
  for (const auto& line : KORVANE_TRY(memory::memory_set_aside_lines(memory::memory_entries_cache(call.state), root))) {
    set_aside.push_back({{"file", line.file}, {"line", line.line}, {"text", line.text}});
  }
  health["setAsideLines"] = std::move(set_aside);
  return ordered_json_text(health);
}

constexpr AreaCommand kMemoryStore[] = {
    {"list_memory_entries", list_memory_entries},   {"update_memory_entry", update_memory_entry},
    {"archive_memory_entry", archive_memory_entry}, {"supersede_memory_entry", supersede_memory_entry},
    {"get_memory_health", get_memory_health},
};

}  // namespace

bool dispatch_memory_store_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                   platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kMemoryStore);
}

}  // namespace korvane::commands
