// The memory store's files under <root>/.korvane/memory that agents' feedback
// and the consolidator touch: the entries (entries.jsonl, one entry a line),
// the metadata (project.json) and the feedback log (feedback.log.jsonl). Entries
// and metadata are kept as JSON objects so keys this build does not know survive
// a rewrite. Every rewrite of these files holds AppState::memory_store_mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "state/keyed_file_lock.h"

namespace korvane::memory {

std::filesystem::path memory_folder(const std::filesystem::path& root);

// <memory folder>/<name> for a write, never through a link on the way from
// .korvane: "Refused .korvane/memory/<name>: <link> is a symbolic link".
Result<std::filesystem::path> writable_memory_file(const std::filesystem::path& root, std::string_view name);

// <memory folder>/<name> for a read; none (after a warning) when a link is on the way.
std::optional<std::filesystem::path> readable_memory_file(const std::filesystem::path& root, std::string_view name);

// The keyed lock of the store's counts (entries.jsonl and the sweep positions
// in project.json), so the sweeps of two korvane processes never count one line twice.
Result<state::KeyedFileLock> lock_memory_counts(const std::filesystem::path& root);

// Every entry object with a text `id`, archived ones included; unparseable lines
// skipped, none when the file is reached through a link.
Result<std::vector<nlohmann::json>> load_memory_entries(const std::filesystem::path& root);

// project.json: its object, or the defaults when it is missing, unreadable or reached through a link.
struct ProjectMemoryMeta {
  nlohmann::json fields = nlohmann::json::object();
  // Rows of `consolidationHistory`, appended at the end.
  std::vector<nlohmann::json> consolidation_history() const;
  void append_consolidation_row(nlohmann::json row);
  // How far the feedback log has been counted into the entries, in bytes.
  std::uint64_t feedback_swept_bytes() const;
  void set_feedback_swept_bytes(std::uint64_t bytes);
};

ProjectMemoryMeta load_project_memory_meta(const std::filesystem::path& root);
// The refusal of writable_memory_file, "Failed to create memory directory: {e}",
// "Failed to write project.json: {e}".
Result<void> save_project_memory_meta(const std::filesystem::path& root, const ProjectMemoryMeta& meta);

// One history row: taskId, timestamp and the three counts.
struct ConsolidationSummary {
  std::string task_id;
  std::string timestamp;
  std::uint32_t entries_created = 0;
  std::uint32_t entries_updated = 0;
  std::uint32_t entries_archived = 0;
};
nlohmann::json serialize_consolidation_summary(const ConsolidationSummary& summary);

}  // namespace korvane::memory
