// Reading and writing project.json, the emit hashes and the failure record.
#include "store/memory/memory_metadata.h"

#include <ctime>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/digest/sha256_hex.h"
#include "base/logging/log.h"
#include "store/memory/memory_store.h"

namespace korvane::memory {
namespace {

// Keeps project.json as one record that is loaded whole, changed in memory and written back whole.
// Updates load the record, run a callback on it and save it with one lock held throughout, so two
// writers cannot both start from the same old state and drop the other's change. Loading answers a
// failure with defaults, which would make the next save erase a damaged file; the save therefore
// copies such bytes aside first. Emit hashes and consolidation failures both go through this same
// update path.
constexpr std::string_view kMetaTarget = "korvane_lib::memory";
constexpr std::string_view kMetaFileName = "project.json";

// "%Y%m%dT%H%M%SZ" of now, for the name of a kept-aside copy.
std::string meta_compact_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// A file that would be lost to the defaults is copied beside itself first.
void meta_keep_unreadable_aside(const std::filesystem::path& file, const std::string& bytes) {
  const std::filesystem::path folder = file.parent_path();
  const std::string base = std::string(kMetaFileName) + ".corrupt-" + meta_compact_stamp();
  std::filesystem::path copy = folder / base;
  std::error_code error;
  // The stamp has one-second resolution, so a second copy in the same second gets "-1", the next
  // "-2". Checking with symlink_status makes a dangling link count as taken too.
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(copy, error)); ++n)
    copy = folder / (base + "-" + std::to_string(n));
  auto written = try_write_file_atomic(copy, bytes);
  if (!written) {
    logging::log_warn(kMetaTarget, "[memory] failed to keep unreadable project.json aside",
                      {{"backup", copy.string()}, {"error", io_error_text(written.error().error_number)}});
    return;
  }
  logging::log_warn(kMetaTarget, "[memory] kept unreadable project.json aside", {{"backup", copy.string()}});
}

// True for empty input as well, so a blank file is overwritten without a copy being kept.
bool meta_is_blank(std::string_view bytes) { return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::filesystem::path project_meta_path(const std::filesystem::path& root) {
  return memory_folder(root) / kMetaFileName;
}

std::optional<ProjectMemoryMeta> parse_project_memory_meta(std::string_view text) {
  auto parsed = codec::from_text<ProjectMemoryMeta>(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::string render_project_memory_meta(const ProjectMemoryMeta& meta) { return codec::to_pretty(meta); }

ProjectMemoryMeta load_project_memory_meta(const std::filesystem::path& root) {
  if (!readable_memory_file(root, kMetaFileName)) return {};
  auto text = read_text_file(project_meta_path(root));
  if (!text) return {};
  return parse_project_memory_meta(*text).value_or(ProjectMemoryMeta{});
}

Result<void> save_project_memory_meta(const std::filesystem::path& root, const ProjectMemoryMeta& meta,
                                      const MemoryLock& held) {
  (void)held;
  // Resolved first, so that a refused path returns before the memory folder is created.
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, kMetaFileName));
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  const std::string text = render_project_memory_meta(meta);
  // Read as raw bytes, so a file that is not UTF-8 can still be copied aside. A failed read, as on
  // the first save, goes straight to the write.
  if (auto current = read_file_bytes(file); current) {
    if (*current == text) return {};  // no watcher event, no git noise
    // Has to come before the write below, which replaces the old content.
    if (!meta_is_blank(*current) && !parse_project_memory_meta(*current)) meta_keep_unreadable_aside(file, *current);
  }
  auto written = try_write_file_atomic(file, text);
  if (!written) return fail("Failed to write project.json: " + io_error_text(written.error().error_number));
  return {};
}

Result<void> save_project_memory_meta(const std::filesystem::path& root, const ProjectMemoryMeta& meta) {
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  return save_project_memory_meta(root, meta, held);
}

Result<void> update_project_memory_meta(const std::filesystem::path& root, const MemoryLock& held,
                                        const std::function<void(ProjectMemoryMeta&)>& change) {
  // Loaded while the lock is held; a record read earlier could miss another holder's save. An
  // unparseable file starts the change from defaults and is kept aside by the save.
  ProjectMemoryMeta meta = load_project_memory_meta(root);
  change(meta);
  return save_project_memory_meta(root, meta, held);
}

Result<void> update_project_memory_meta(const std::filesystem::path& root,
                                        const std::function<void(ProjectMemoryMeta&)>& change) {
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  return update_project_memory_meta(root, held, change);
}

Result<void> record_consolidation_failure(const std::filesystem::path& root, std::string_view task_id,
                                          std::string_view error) {
  return update_project_memory_meta(root, [&](ProjectMemoryMeta& meta) {
    // The list is absent until the first failure, and push_back needs it to exist.
    if (!meta.consolidation_failures) meta.consolidation_failures.emplace();
    meta.consolidation_failures->push_back(
        {new_ulid(), std::string(task_id), std::string(error), now_iso8601(), false, false});
  });
}

std::optional<ConsolidationSummary> read_consolidation_summary(const nlohmann::json& element) {
  auto summary = codec::from_value<ConsolidationSummary>(element);
  if (!summary) return std::nullopt;
  return std::move(*summary);
}

nlohmann::json serialize_consolidation_summary(const ConsolidationSummary& summary) { return codec::to_value(summary); }

// New rows go at the end, so the walk starts there. With a summary, then a string, then an object
// without taskId, the last two are skipped and the first is returned; no readable row gives none.
std::optional<ConsolidationSummary> last_consolidation(const ProjectMemoryMeta& meta) {
  for (auto element = meta.history.rbegin(); element != meta.history.rend(); ++element) {
    if (!element->is_object()) continue;
    if (auto summary = read_consolidation_summary(*element)) return summary;
  }
  return std::nullopt;
}

std::string sha256_hex(std::string_view bytes) { return digest::sha256_hex(bytes).value_or(std::string()); }

void record_emit_hashes(const std::filesystem::path& root,
                        const std::vector<std::pair<std::string, std::string>>& written, const MemoryLock& held) {
  // Spares a load and a save when there is nothing to record.
  if (written.empty()) return;
  auto saved = update_project_memory_meta(root, held, [&](ProjectMemoryMeta& meta) {
    if (!meta.last_emit_hashes) meta.last_emit_hashes.emplace();
    // If a file is listed twice, the later text's hash stays.
    for (const auto& [file, text] : written) meta.last_emit_hashes->insert_or_assign(file, sha256_hex(text));
  });
  if (saved) return;
  // One save covers the whole batch, so its failure loses all the hashes in it and each file gets
  // a warning.
  for (const auto& [file, text] : written)
    logging::log_warn(kMetaTarget, "[memory] failed to record emit hash", {{"file", file}, {"error", saved.error()}});
}

void record_emit_hash(const std::filesystem::path& root, std::string_view file, std::string_view text,
                      const MemoryLock& held) {
  record_emit_hashes(root, {{std::string(file), std::string(text)}}, held);
}

}  // namespace korvane::memory
