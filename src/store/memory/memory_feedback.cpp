// Appending feedback and sweeping it into the entries' counters.
#include "store/memory/memory_feedback.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/codec/json_emit.h"
#include "base/codec/record.h"
#include "base/logging/log.h"
#include "store/memory/memory_log_lines.h"
#include "store/memory/memory_store.h"

namespace korvane::codec {

template <>
struct Spec<memory::FeedbackItem> {
  using R = memory::FeedbackItem;
  static constexpr std::string_view name = "FeedbackRecord";
  static inline const auto fields = std::tuple{
      req("entryId", &R::entry_id), req("taskId", &R::task_id),      req("stage", &R::stage),
      req("outcome", &R::outcome),  req("timestamp", &R::timestamp),
  };
};

}  // namespace korvane::codec

namespace korvane::memory {
namespace {

constexpr std::string_view kMemoryTarget = "korvane_lib::memory";
constexpr std::string_view kFeedbackLog = "feedback.log.jsonl";
constexpr std::uintmax_t kFeedbackRotateAbove = 10 * 1024 * 1024;

struct Counts {
  std::uint64_t helpful = 0, noise = 0, misleading = 0;
};

std::filesystem::path log_file(const std::filesystem::path& root) { return memory_folder(root) / kFeedbackLog; }

// The log moves aside past its limit, replacing the older generation; the
// timestamp cursor still knows which of its records were counted.
void rotate_if_large(const std::filesystem::path& root) {
  std::error_code error;
  const auto size = std::filesystem::file_size(log_file(root), error);
  if (error || size <= kFeedbackRotateAbove) return;
  auto rotated = log_file(root);
  rotated += ".1";
  std::filesystem::remove(rotated, error);
  std::filesystem::rename(log_file(root), rotated, error);
  if (error) logging::log_warn(kMemoryTarget, "[memory] feedback log rotation failed", {{"error", error.message()}});
}

struct LoggedFeedback {
  FeedbackItem record;
  bool rotated = false;
  std::size_t ends_at = 0;  // in its file
};

// Both logs' records, rotated first; corrupt lines (a torn last one too) are skipped.
Result<std::vector<LoggedFeedback>> read_feedback(const std::filesystem::path& root) {
  std::vector<LoggedFeedback> records;
  KORVANE_TRY(visit_log_lines(root, kFeedbackLog, [&](const LogLine& line) {
    auto record = codec::from_text<FeedbackItem>(line.text);
    if (!record) {
      logging::log_warn(kMemoryTarget, "[memory] skipping corrupt feedback record", {{"error", record.error().text()}});
      return;
    }
    records.push_back({std::move(*record), line.rotated, line.ends_at});
  }));
  return records;
}

// Earlier versions kept how many bytes of the live log were counted, reset at
// each rotation. Read conservatively, since a vote missed does less harm than one
// counted twice: the rotated log and every record within the position count as
// swept, and a position past the live log's end measured a log that is gone, so
// then every record present counts as swept.
void migrate_byte_position(const std::filesystem::path& root, ProjectMemoryMeta& meta) {
  if (!meta.feedback_swept_position) return;
  const std::uint64_t position = *meta.feedback_swept_position;
  meta.feedback_swept_position.reset();
  if (meta.feedback_sweep_cursor && !meta.feedback_sweep_cursor->empty()) return;
  auto records = read_feedback(root);
  if (!records) {
    // Unreadable now: nothing can be said to be counted, and the next sweep
    // fails on the same read before it counts anything.
    meta.feedback_swept_position = position;
    return;
  }
  std::error_code error;
  const auto live_size = std::filesystem::file_size(log_file(root), error);
  const bool position_past_end = error || position > live_size;
  std::string newest;
  for (const auto& logged : *records)
    if (logged.rotated || position_past_end || logged.ends_at <= position)
      newest = std::max(newest, logged.record.timestamp);
  if (!newest.empty()) meta.feedback_sweep_cursor = newest;
}

// A record torn by a crash leaves the log without its last line break; the
// next record then starts on a line of its own instead of joining the torn one.
bool ends_inside_a_line(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return false;
  in.seekg(-1, std::ios::end);
  char last = '\n';
  in.get(last);
  return last != '\n';
}

void add_saturating(nlohmann::json& entry, const char* key, std::uint64_t count) {
  if (count == 0) return;
  const std::uint64_t before =
      entry.contains(key) && entry[key].is_number_unsigned() ? entry[key].get<std::uint64_t>() : 0;
  entry[key] = std::min<std::uint64_t>(before + count, std::numeric_limits<std::uint32_t>::max());
}

void tally(std::map<std::string, Counts>& counts, const FeedbackItem& record) {
  Counts& entry = counts[record.entry_id];
  if (record.outcome == "helpful")
    ++entry.helpful;
  else if (record.outcome == "noise")
    ++entry.noise;
  else if (record.outcome == "misleading")
    ++entry.misleading;
  else
    logging::log_warn(kMemoryTarget, "[memory] skipping feedback record with unknown outcome",
                      {{"outcome", record.outcome}});
}

// Counts the records newer than the cursor into the entries and moves the
// cursor to the newest timestamp counted. `appended` are this call's records:
// one stamped no later than the cursor (the same millisecond as the last sweep,
// or another process's clock) is counted here, since the cursor passes it by.
// True when the cursor moved.
Result<bool> sweep(const std::filesystem::path& root, ProjectMemoryMeta& meta,
                   const std::vector<FeedbackItem>& appended) {
  const auto records = KORVANE_TRY(read_feedback(root));
  const std::string cursor = meta.feedback_sweep_cursor.value_or(std::string());
  std::string newest = cursor;
  std::map<std::string, Counts> counts;
  for (const auto& logged : records) {
    if (!cursor.empty() && logged.record.timestamp <= cursor) continue;
    newest = std::max(newest, logged.record.timestamp);
    tally(counts, logged.record);
  }
  if (!cursor.empty())
    for (const auto& record : appended)
      if (record.timestamp <= cursor) tally(counts, record);
  if (counts.empty()) return false;
  MemoryEntryObjects loaded = KORVANE_TRY(load_memory_entry_objects(root));
  std::vector<nlohmann::json>& entries = loaded.entries;
  bool changed = false;
  for (auto& entry : entries) {
    auto found = counts.find(entry["id"].get<std::string>());
    if (found == counts.end()) continue;
    add_saturating(entry, "helpfulCount", found->second.helpful);
    add_saturating(entry, "noiseCount", found->second.noise);
    add_saturating(entry, "misleadingCount", found->second.misleading);
    changed = true;
  }
  if (changed) KORVANE_TRY(write_memory_entry_objects(root, entries, loaded.unread_lines));
  meta.feedback_sweep_cursor = newest;
  return true;
}

}  // namespace

Result<void> record_memory_feedback(const std::filesystem::path& root, const std::vector<FeedbackItem>& items) {
  if (items.empty()) return {};
  const std::filesystem::path log = KORVANE_TRY(writable_memory_file(root, kFeedbackLog));
  // The sweep below rewrites these two; a vote it could never count is refused now.
  KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  KORVANE_TRY(writable_memory_file(root, "project.json"));
  // Held from reading the cursor to saving the new one: another korvane process
  // sweeping from the same cursor would count its records twice.
  auto held = KORVANE_TRY(lock_memory_counts(root));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory dir: " + io_error_text(error.value()));
  ProjectMemoryMeta meta = load_project_memory_meta(root);
  const ProjectMemoryMeta loaded_meta = meta;
  // Before a rotation: an old byte position measures the live log as it is now.
  migrate_byte_position(root, meta);
  const std::optional<std::string> cursor_before = meta.feedback_sweep_cursor;
  rotate_if_large(root);
  bool torn = ends_inside_a_line(log);
  for (const auto& item : items) {
    std::string line = torn ? "\n" : "";
    torn = false;
    try {
      line += codec::to_compact(item);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to serialise feedback record: ") + e.what());
    }
    auto appended = try_append_line(log, line);
    if (!appended)
      return fail(std::string(appended.error().step == FileStep::write ? "Failed to write" : "Failed to open") +
                  " feedback.log.jsonl: " + file_failure_cause(appended.error()));
  }
  if (auto swept = sweep(root, meta, items); !swept) {
    logging::log_warn(kMemoryTarget, "[memory] feedback sweep failed", {{"error", swept.error()}});
    meta.feedback_sweep_cursor = cursor_before;
  }
  if (meta == loaded_meta) return {};
  if (auto saved = save_project_memory_meta(root, meta); !saved)
    logging::log_warn(kMemoryTarget, "[memory] feedback sweep failed", {{"error", saved.error()}});
  return {};
}

}  // namespace korvane::memory
