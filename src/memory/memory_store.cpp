// The memory store's entries and metadata files.
#include "memory/memory_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "codec/json_emit.h"
#include "codec/json_lines.h"
#include "store_paths/store_path.h"

namespace korvane::memory {
namespace {

constexpr const char* kHistoryKey = "consolidationHistory";
constexpr const char* kSweptKey = "feedbackSweptBytes";

}  // namespace

std::filesystem::path memory_folder(const std::filesystem::path& root) { return root / ".korvane" / "memory"; }

Result<std::filesystem::path> writable_memory_file(const std::filesystem::path& root, std::string_view name) {
  return store_paths::writable_store_path(root / ".korvane", std::filesystem::path("memory") / name);
}

std::optional<std::filesystem::path> readable_memory_file(const std::filesystem::path& root, std::string_view name) {
  return store_paths::readable_store_path(root / ".korvane", std::filesystem::path("memory") / name);
}

Result<state::KeyedFileLock> lock_memory_counts(const std::filesystem::path& root) {
  return state::lock_guarded_path(memory_folder(root) / "entries.jsonl");
}

Result<std::vector<nlohmann::json>> load_memory_entries(const std::filesystem::path& root) {
  if (!readable_memory_file(root, "entries.jsonl")) return std::vector<nlohmann::json>();

  std::vector<nlohmann::json> entries = KORVANE_TRY(codec::read_json_lines(memory_folder(root) / "entries.jsonl"));
  std::erase_if(entries, [](const nlohmann::json& entry) {
    return !entry.is_object() || !entry.contains("id") || !entry["id"].is_string();
  });
  return entries;
}

std::vector<nlohmann::json> ProjectMemoryMeta::consolidation_history() const {
  auto found = fields.find(kHistoryKey);
  if (found == fields.end() || !found->is_array()) return {};
  return found->get<std::vector<nlohmann::json>>();
}

void ProjectMemoryMeta::append_consolidation_row(nlohmann::json row) {
  if (!fields.contains(kHistoryKey) || !fields[kHistoryKey].is_array()) fields[kHistoryKey] = nlohmann::json::array();
  fields[kHistoryKey].push_back(std::move(row));
}

std::uint64_t ProjectMemoryMeta::feedback_swept_bytes() const {
  auto found = fields.find(kSweptKey);
  return found != fields.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

void ProjectMemoryMeta::set_feedback_swept_bytes(std::uint64_t bytes) { fields[kSweptKey] = bytes; }

ProjectMemoryMeta load_project_memory_meta(const std::filesystem::path& root) {
  ProjectMemoryMeta meta;
  if (!readable_memory_file(root, "project.json")) return meta;

  auto text = read_text_file(memory_folder(root) / "project.json");
  if (!text) return meta;
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_object()) meta.fields = std::move(parsed);
  return meta;
}

Result<void> save_project_memory_meta(const std::filesystem::path& root, const ProjectMemoryMeta& meta) {
  KORVANE_TRY(writable_memory_file(root, "project.json"));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  auto written = try_write_file_atomic(memory_folder(root) / "project.json", to_pretty_json(meta.fields) + "\n");
  if (!written) return fail("Failed to write project.json: " + io_error_text(written.error().error_number));
  return {};
}

nlohmann::json serialize_consolidation_summary(const ConsolidationSummary& summary) {
  return {{"taskId", summary.task_id},
          {"timestamp", summary.timestamp},
          {"entriesCreated", summary.entries_created},
          {"entriesUpdated", summary.entries_updated},
          {"entriesArchived", summary.entries_archived}};
}

}  // namespace korvane::memory
