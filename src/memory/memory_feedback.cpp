// Appending feedback and sweeping it into the entries' counters.
#include "memory/memory_feedback.h"

#include <limits>
#include <string_view>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "codec/json_emit.h"
#include "logging/log.h"
#include "memory/memory_store.h"

namespace korvane::memory {
namespace {

constexpr std::string_view kMemoryTarget = "korvane_lib::memory";
constexpr std::uintmax_t kFeedbackRotateAbove = 10 * 1024 * 1024;

struct Counts {
  std::uint64_t helpful = 0, noise = 0, misleading = 0;
};

std::filesystem::path log_file(const std::filesystem::path& root) { return memory_folder(root) / "feedback.log.jsonl"; }

// The log moves aside past its limit; its lines were counted by earlier sweeps.
void rotate_if_large(const std::filesystem::path& root, ProjectMemoryMeta& meta) {
  std::error_code error;
  const auto size = std::filesystem::file_size(log_file(root), error);
  if (error || size <= kFeedbackRotateAbove) return;
  auto rotated = log_file(root);
  rotated += ".1";
  std::filesystem::rename(log_file(root), rotated, error);
  if (error) {
    logging::log_warn(kMemoryTarget, "[memory] failed to rotate feedback.log.jsonl", {{"error", error.message()}});
    return;
  }
  meta.set_feedback_swept_bytes(0);
}

void add_saturating(nlohmann::json& entry, const char* key, std::uint64_t count) {
  if (count == 0) return;
  const std::uint64_t before = entry.contains(key) && entry[key].is_number_unsigned() ? entry[key].get<std::uint64_t>() : 0;
  entry[key] = std::min<std::uint64_t>(before + count, std::numeric_limits<std::uint32_t>::max());
}

// Counts the whole lines past the swept position into the entries; answers the
// new position. The caller has refused a log reached through a link.
Result<std::uint64_t> sweep(const std::filesystem::path& root, std::uint64_t swept) {
  const auto text = read_file_bytes(log_file(root), {.max_bytes = file_limits::log});
  if (!text) return fail("Failed to read feedback.log.jsonl: " + text.error());
  std::map<std::string, Counts> counts;
  if (swept >= text->size()) return swept;
  std::size_t position = static_cast<std::size_t>(swept);
  for (;;) {
    const std::size_t end = text->find('\n', position);
    if (end == std::string::npos) break;  // a line without its line break is still being written
    const std::string_view line = std::string_view(*text).substr(position, end - position);
    position = end + 1;
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object() || !record.contains("entryId") || !record["entryId"].is_string()) continue;
    const std::string outcome = record.value("outcome", "");
    Counts& entry = counts[record["entryId"].get<std::string>()];
    if (outcome == "helpful") ++entry.helpful;
    else if (outcome == "noise") ++entry.noise;
    else if (outcome == "misleading") ++entry.misleading;
    else logging::log_warn(kMemoryTarget, "[memory] skipping feedback with an unknown outcome", {{"outcome", outcome}});
  }
  if (counts.empty()) return position;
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
  return position;
}

}  // namespace

Result<void> record_memory_feedback(const std::filesystem::path& root, const std::vector<FeedbackItem>& items) {
  const std::filesystem::path log = KORVANE_TRY(writable_memory_file(root, "feedback.log.jsonl"));
  // The sweep below rewrites these two; a vote it could never count is refused now.
  KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  KORVANE_TRY(writable_memory_file(root, "project.json"));
  // Held from reading the swept position to saving the new one: another korvane
  // process sweeping from the same position would count its lines twice.
  auto held = KORVANE_TRY(lock_memory_counts(root));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  ProjectMemoryMeta meta = load_project_memory_meta(root);
  rotate_if_large(root, meta);
  for (const auto& item : items) {
    nlohmann::ordered_json record;
    record["entryId"] = item.entry_id;
    record["taskId"] = item.task_id;
    record["stage"] = item.stage;
    record["outcome"] = item.outcome;
    record["timestamp"] = item.timestamp;
    std::string line;
    try {
      line = to_compact_json(record);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to serialise feedback record: ") + e.what());
    }
    auto appended = try_append_line(log, line);
    if (!appended)
      return fail(std::string(appended.error().step == FileStep::write ? "Failed to write" : "Failed to open") +
                  " feedback.log.jsonl: " + file_failure_cause(appended.error()));
  }
  auto swept = sweep(root, meta.feedback_swept_bytes());
  if (!swept) {
    logging::log_warn(kMemoryTarget, "[memory] failed to sweep feedback into entries", {{"error", swept.error()}});
    return {};
  }
  meta.set_feedback_swept_bytes(*swept);
  if (auto saved = save_project_memory_meta(root, meta); !saved)
    logging::log_warn(kMemoryTarget, "[memory] failed to save the feedback sweep position", {{"error", saved.error()}});
  return {};
}

}  // namespace korvane::memory
