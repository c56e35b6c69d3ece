// Appending usage records, rotating the log and sweeping reads into the entries.
#include "store/memory/memory_usage_log.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/codec/json_emit.h"
#include "base/codec/record.h"
#include "base/logging/log.h"
#include "store/memory/memory_log_lines.h"
#include "store/memory/memory_store.h"
#include "base/messages/io_error_messages.h"
#include "store/state/state.h"

namespace korvane::codec {

template <>
struct Spec<memory::UsageRecord> {
  using R = memory::UsageRecord;
  static constexpr std::string_view name = "UsageRecord";
  static inline const auto fields = std::tuple{
      req("entryId", &R::entry_id),
      req("taskId", &R::task_id),
      req("stage", &R::stage),
      req("timestamp", &R::timestamp),
  };
};

}  // namespace korvane::codec

namespace korvane::memory {
namespace {

constexpr std::string_view kUsageTarget = "korvane_lib::memory::usage";
constexpr std::uintmax_t kUsageLogRotateAbove = 10 * 1024 * 1024;
constexpr std::uint32_t kSweepEvery = 25;

// The records a state appended per project root (the root as passed, never persisted).
struct AppendedCounts {
  std::mutex mutex;
  std::map<std::string, std::uint32_t> by_root;
};

// Counts the appended records; true when the count crossed a multiple of 25.
bool count_appended(state::AppState& state, const std::filesystem::path& root, std::size_t added_count) {
  auto& counts = state.kept.get<AppendedCounts>();
  std::lock_guard held(counts.mutex);
  std::uint32_t& count = counts.by_root[root.string()];
  const std::uint64_t raised = std::uint64_t{count} + added_count;
  const std::uint32_t old_count = count;
  count = static_cast<std::uint32_t>(std::min<std::uint64_t>(raised, std::numeric_limits<std::uint32_t>::max()));
  return count / kSweepEvery > old_count / kSweepEvery;
}

void rotate_if_large(const std::filesystem::path& root) {
  std::error_code error;
  const auto size = std::filesystem::file_size(usage_log_path(root), error);
  if (error || size <= kUsageLogRotateAbove) return;
  std::filesystem::remove(usage_log_rotated_path(root), error);
  std::filesystem::rename(usage_log_path(root), usage_log_rotated_path(root), error);
  if (error) logging::log_warn(kUsageTarget, "[memory] usage log rotation failed", {{"error", error.message()}});
}

struct Tally {
  std::uint32_t reads = 0;
  std::string newest;
};

// Adds the tally to the entries that it names; only entries.jsonl changes.
Result<void> apply_usage_counts(const std::filesystem::path& root, const std::map<std::string, Tally>& tally) {
  MemoryEntryObjects loaded = KORVANE_TRY(load_memory_entry_objects(root));
  std::vector<nlohmann::json>& entries = loaded.entries;
  bool matched = false;
  for (auto& entry : entries) {
    auto found = tally.find(entry["id"].get<std::string>());
    if (found == tally.end()) continue;
    matched = true;
    const auto& count = entry["useCount"];
    const std::uint64_t before = count.is_number_unsigned() ? count.get<std::uint64_t>() : 0;
    entry["useCount"] =
        std::min<std::uint64_t>(before + found->second.reads, std::numeric_limits<std::uint32_t>::max());
    const auto last = entry.find("lastUsedAt");
    if (last == entry.end() || !last->is_string() || last->get<std::string>() < found->second.newest)
      entry["lastUsedAt"] = found->second.newest;
  }
  if (!matched) return {};
  return write_memory_entry_objects(root, entries, loaded.unread_lines);
}

// Counts the reads newer than the cursor; the entries are written before the cursor moves.
Result<void> sweep_usage(const std::filesystem::path& root) {
  // Sweeps of one project and the other rewrites of entries.jsonl exclude each other here.
  auto held = KORVANE_TRY(lock_memory_counts(root));
  const std::vector<UsageRecord> records = KORVANE_TRY(read_usage_records(root));
  if (records.empty()) return {};
  ProjectMemoryMeta meta = load_project_memory_meta(root);
  const std::string cursor = meta.usage_sweep_cursor.value_or(std::string());
  std::string newest = cursor;
  std::map<std::string, Tally> tally;
  for (const auto& record : records) {
    if (!cursor.empty() && record.timestamp <= cursor) continue;
    if (record.timestamp > newest) newest = record.timestamp;
    Tally& entry = tally[record.entry_id];
    if (entry.reads < std::numeric_limits<std::uint32_t>::max()) ++entry.reads;
    if (record.timestamp > entry.newest) entry.newest = record.timestamp;
  }
  if (tally.empty()) return {};
  KORVANE_TRY(apply_usage_counts(root, tally));
  meta.usage_sweep_cursor = newest;
  return save_project_memory_meta(root, meta);
}

}  // namespace

std::filesystem::path usage_log_path(const std::filesystem::path& root) {
  return root / ".korvane" / "memory" / "usage.log.jsonl";
}

std::filesystem::path usage_log_rotated_path(const std::filesystem::path& root) {
  return root / ".korvane" / "memory" / "usage.log.jsonl.1";
}

Result<void> record_reads(state::AppState& state, const std::filesystem::path& root,
                          const std::vector<UsageRecord>& records) {
  if (records.empty()) return {};
  const std::filesystem::path log = KORVANE_TRY(writable_memory_file(root, "usage.log.jsonl"));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory dir: " + io_error_text(error.value()));
  {
    // Two processes rotating at once would drop the rotated log; the one memory lock orders them.
    auto held = KORVANE_TRY(lock_memory_counts(root));
    rotate_if_large(root);
  }
  for (const auto& record : records) {
    std::string line;
    try {
      line = codec::to_compact(record);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to serialise usage record: ") + e.what());
    }
    auto appended = try_append_line(log, line);
    if (!appended)
      return fail(std::string(appended.error().step == FileStep::write ? "Failed to write" : "Failed to open") +
                  " usage.log.jsonl: " + file_failure_cause(appended.error()));
  }
  if (!count_appended(state, root, records.size())) return {};
  if (auto swept = sweep_usage(root); !swept)
    logging::log_warn(kUsageTarget, "[memory] usage sweep failed", {{"error", swept.error()}});
  return {};
}

Result<std::vector<UsageRecord>> read_usage_records(const std::filesystem::path& root) {
  std::vector<UsageRecord> records;
  KORVANE_TRY(visit_log_lines(root, "usage.log.jsonl", [&](const LogLine& line) {
    auto record = codec::from_text<UsageRecord>(line.text);
    if (!record) {
      logging::log_warn(kUsageTarget, "[memory] skipping corrupt usage record", {{"error", record.error().text()}});
      return;
    }
    records.push_back(std::move(*record));
  }));
  return records;
}

}  // namespace korvane::memory
