// The memory's bookkeeping file .korvane/memory/project.json (`ProjectMemoryMeta`):
// the consolidation counter, history and failures, the sweep cursors, the legacy
// migration record, the hashes of the views as the program last wrote them and the
// hand edits of views waiting to be resolved. Loading never fails; saving goes
// through the atomic writer, skips a text equal to the file's bytes, and first keeps
// an unreadable non-empty file aside as project.json.corrupt-<stamp>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/codec/record.h"
#include "store/memory/memory_lock.h"

namespace korvane::memory {

// The record of the completed legacy migration.
struct MemoryMigrationRecord {
  std::string completed_at;  // "%Y-%m-%dT%H:%M:%SZ"
  std::uint32_t migrated_count = 0;
  std::string backup_dir;
  bool operator==(const MemoryMigrationRecord&) const = default;
};

// One finished consolidation (an element of the history; timestamp RFC 3339 "+00:00").
struct ConsolidationSummary {
  std::string task_id;
  std::string timestamp;
  std::uint32_t entries_created = 0;
  std::uint32_t entries_updated = 0;
  std::uint32_t entries_archived = 0;
  bool operator==(const ConsolidationSummary&) const = default;
};

// One consolidation whose agent failed to start, waiting for the builder.
struct ConsolidationFailure {
  std::string id;  // ULID
  std::string task_id;
  std::string error;
  std::string timestamp;  // "%Y-%m-%dT%H:%M:%SZ"
  bool retried = false;
  bool dismissed = false;
  bool operator==(const ConsolidationFailure&) const = default;
};

// A memory view changed outside the program.
struct PendingExternalEdit {
  std::string file;
  std::string detected_at;                     // "%Y-%m-%dT%H:%M:%SZ"
  std::optional<std::string> last_known_hash;  // written as null when absent
  std::string current_hash;
  // For entries.jsonl and entries.jsonl.unparsed: the lines no entry was read from.
  std::optional<std::uint32_t> set_aside_lines;
  bool operator==(const PendingExternalEdit&) const = default;
};

struct ProjectMemoryMeta {
  std::uint32_t tasks_since_consolidation = 0;
  std::vector<nlohmann::json> history;  // "consolidation_history": free values, oldest first
  std::vector<nlohmann::json> injection_log;
  std::optional<MemoryMigrationRecord> memory_migration;
  std::optional<std::string> usage_sweep_cursor;
  std::optional<std::string> feedback_sweep_cursor;
  std::optional<std::vector<ConsolidationFailure>> consolidation_failures;
  std::optional<codec::Map<std::string>> last_emit_hashes;  // view file -> sha256 hex
  std::optional<std::vector<PendingExternalEdit>> pending_external_edits;
  // How far feedback.log.jsonl had been counted, in bytes, as earlier versions
  // kept it ("feedbackSweptBytes", written last and only when present). The
  // next feedback turns it into feedback_sweep_cursor and drops it.
  std::optional<std::uint64_t> feedback_swept_position;

  bool operator==(const ProjectMemoryMeta&) const = default;

  // Shorthands kept for the feedback and consolidation tools.
  std::vector<nlohmann::json> consolidation_history() const { return history; }
  void append_consolidation_row(nlohmann::json row) { history.push_back(std::move(row)); }
  std::uint64_t feedback_swept_bytes() const { return feedback_swept_position.value_or(0); }
};

std::filesystem::path project_meta_path(const std::filesystem::path& root);

// The file's text to the record; none for any parse error (duplicate key, wrong
// type, -1 or 2.5 as the counter, text after the closing brace, empty text).
// The record may also be a JSON array of its values in writing order.
std::optional<ProjectMemoryMeta> parse_project_memory_meta(std::string_view text);
// Pretty JSON (two spaces, ": ", [] and {} for empty ones), no final line break;
// history and injection_log objects with their keys in byte order.
std::string render_project_memory_meta(const ProjectMemoryMeta& meta);

// The defaults when the file is missing, unreadable, not UTF-8, reached through a
// link or does not parse. Touches nothing.
ProjectMemoryMeta load_project_memory_meta(const std::filesystem::path& root);

// Writes the record (atomic writer; nothing when the text equals the file's bytes).
// A non-empty file that does not parse is first copied to project.json.corrupt-<stamp>
// (warning "[memory] kept unreadable project.json aside"). Errors: the refusal of a link
// on the way, "Failed to create memory directory: {}", "Failed to write project.json: {}".
// The caller holds the memory lock around its load-change-save; the overload without a
// token is kept for the older callers that hold it through lock_memory_counts.
Result<void> save_project_memory_meta(const std::filesystem::path& root, const ProjectMemoryMeta& meta,
                                      const MemoryLock& held);
Result<void> save_project_memory_meta(const std::filesystem::path& root, const ProjectMemoryMeta& meta);

// Load, change, save under the memory lock (taken here, or the caller's token).
Result<void> update_project_memory_meta(const std::filesystem::path& root,
                                        const std::function<void(ProjectMemoryMeta&)>& change);
Result<void> update_project_memory_meta(const std::filesystem::path& root, const MemoryLock& held,
                                        const std::function<void(ProjectMemoryMeta&)>& change);

// Appends a fresh ConsolidationFailure (new ULID, now, not retried or dismissed)
// under the memory lock; the save's error.
Result<void> record_consolidation_failure(const std::filesystem::path& root, std::string_view task_id,
                                          std::string_view error);

// A history element as a summary: an object with all five members of their types.
std::optional<ConsolidationSummary> read_consolidation_summary(const nlohmann::json& element);
// The summary as a free value for the history.
nlohmann::json serialize_consolidation_summary(const ConsolidationSummary& summary);
// The newest element of the history that reads as a summary.
std::optional<ConsolidationSummary> last_consolidation(const ProjectMemoryMeta& meta);

// SHA-256 of bytes, 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// Records `text` as the emit hash of view `file` (a bare name such as "decisions.md").
// Never fails: a failed save logs "[memory] failed to record emit hash" (file, error).
void record_emit_hash(const std::filesystem::path& root, std::string_view file, std::string_view text,
                      const MemoryLock& held);
// Several views' hashes in one load and save, the same as one record_emit_hash each.
void record_emit_hashes(const std::filesystem::path& root,
                        const std::vector<std::pair<std::string, std::string>>& written, const MemoryLock& held);

}  // namespace korvane::memory

namespace korvane::codec {

template <>
struct Spec<memory::MemoryMigrationRecord> {
  using R = memory::MemoryMigrationRecord;
  static constexpr std::string_view name = "MemoryMigrationRecord";
  static inline const auto fields = std::tuple{
      req("completedAt", &R::completed_at),
      req("migratedCount", &R::migrated_count),
      req("backupDir", &R::backup_dir),
  };
};

template <>
struct Spec<memory::ConsolidationSummary> {
  using R = memory::ConsolidationSummary;
  static constexpr std::string_view name = "ConsolidationSummary";
  static inline const auto fields = std::tuple{
      req("taskId", &R::task_id),
      req("timestamp", &R::timestamp),
      req("entriesCreated", &R::entries_created),
      req("entriesUpdated", &R::entries_updated),
      req("entriesArchived", &R::entries_archived),
  };
};

template <>
struct Spec<memory::ConsolidationFailure> {
  using R = memory::ConsolidationFailure;
  static constexpr std::string_view name = "ConsolidationFailure";
  static inline const auto fields = std::tuple{
      req("id", &R::id),
      req("taskId", &R::task_id),
      req("error", &R::error),
      req("timestamp", &R::timestamp),
      dflt("retried", &R::retried, false),
      dflt("dismissed", &R::dismissed, false),
  };
};

template <>
struct Spec<memory::PendingExternalEdit> {
  using R = memory::PendingExternalEdit;
  static constexpr std::string_view name = "PendingExternalEdit";
  static inline const auto fields = std::tuple{
      req("file", &R::file),
      req("detectedAt", &R::detected_at),
      opt("lastKnownHash", &R::last_known_hash, Write::Always),
      req("currentHash", &R::current_hash),
      opt("setAsideLines", &R::set_aside_lines),
  };
};

}  // namespace korvane::codec

namespace korvane::codec {

template <>
struct Spec<memory::ProjectMemoryMeta> {
  using R = memory::ProjectMemoryMeta;
  static constexpr std::string_view name = "ProjectMemoryMeta";
  static inline const auto fields = std::tuple{
      dflt("tasks_since_consolidation", &R::tasks_since_consolidation, std::uint32_t{0}),
      // Older builds of this program wrote the history under a camelCase key.
      dflt("consolidation_history", &R::history).alias("consolidationHistory"),
      dflt("injection_log", &R::injection_log).written(Write::OmitIfEmpty),
      opt("memory_migration", &R::memory_migration).may_end_array(),
      opt("usage_sweep_cursor", &R::usage_sweep_cursor).may_end_array(),
      opt("feedback_sweep_cursor", &R::feedback_sweep_cursor).may_end_array(),
      opt("consolidation_failures", &R::consolidation_failures).may_end_array(),
      opt("last_emit_hashes", &R::last_emit_hashes).may_end_array(),
      opt("pending_external_edits", &R::pending_external_edits).may_end_array(),
      opt("feedbackSweptBytes", &R::feedback_swept_position).may_end_array(),
  };
};

}  // namespace korvane::codec
