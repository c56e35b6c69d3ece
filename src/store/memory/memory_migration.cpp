// Legacy memory migration: the check, the backup, the parse, the rewrite and the record.
#include "store/memory/memory_migration.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/symbolic_links.h"
#include "base/text_lines.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_migration_parser.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_views.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMigrationTarget = "korvane_lib::memory";
constexpr std::string_view kMigrationBackupFolder = ".migration-backup";

bool migration_done(const fs::path& root) {
  return entry_present(entries_jsonl_path(root)) || load_project_memory_meta(root).memory_migration;
}

// A legacy file's path; none when it is missing or reached through a link (passed
// over with the store's warning).
std::optional<fs::path> migration_source(const fs::path& root, std::string_view name) {
  const fs::path path = memory_folder(root) / name;
  if (!entry_present(path)) return std::nullopt;
  return readable_memory_file(root, name);
}

// "YYYYMMDDTHHMMSSZ" of the current UTC time.
std::string migration_stamp() {
  std::string stamp = now_iso8601();
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

bool migration_is_stamp(std::string_view name) {
  if (name.size() != 16 || name[8] != 'T' || name[15] != 'Z') return false;
  for (std::size_t at = 0; at < 15; ++at) {
    if (at == 8) continue;
    if (!std::isdigit(static_cast<unsigned char>(name[at]))) return false;
  }
  return true;
}

// The stamp folder an earlier, unfinished attempt made (the newest), so a retry
// never adds another one; none when there is none.
std::optional<std::string> migration_earlier_stamp(const fs::path& root) {
  const fs::path folder = memory_folder(root) / kMigrationBackupFolder;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return std::nullopt;
  std::optional<std::string> newest;
  for (const auto& item : fs::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    std::error_code kind_error;
    if (!migration_is_stamp(name) || !fs::is_directory(fs::symlink_status(item.path(), kind_error))) continue;
    if (!newest || name > *newest) newest = name;
  }
  return newest;
}

Result<fs::path> migration_backup_folder(const fs::path& root) {
  const std::string stamp = migration_earlier_stamp(root).value_or(migration_stamp());
  const fs::path relative = fs::path(kMigrationBackupFolder) / stamp;
  auto folder = writable_memory_file(root, relative.string());
  if (!folder) return fail("Failed to create migration backup dir: " + folder.error());
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return fail("Failed to create migration backup dir: " + io_error_text(error));
  return *folder;
}

std::string migration_read_cause(const FileReadFailure& failure) {
  if (failure.kind == FileReadFailure::Kind::system) return io_error_text(failure.error_number);
  return failure.cause;
}

// Copies the file's own bytes; a copy an earlier attempt already made stays, so a
// retry after the views were rewritten never puts a rendering in its place.
Result<void> migration_back_up(const fs::path& folder, std::string_view name, std::string_view bytes) {
  const fs::path copy = folder / name;
  if (entry_present(copy)) return {};
  auto written = try_write_file_atomic(copy, bytes);
  if (!written) return fail("Failed to back up " + std::string(name) + ": " + file_failure_cause(written.error()));
  return {};
}

}  // namespace

bool has_legacy_memory(const fs::path& root) {
  for (std::string_view name : kMemoryViewFiles) {
    const auto path = migration_source(root, name);
    if (!path) continue;
    auto bytes = read_regular_file(*path);
    if (!bytes) continue;
    const std::string text = is_valid_utf8(*bytes) ? std::move(*bytes) : sanitize_utf8(*bytes);
    for (std::string_view line : split_lines(text)) {
      if (is_legacy_bullet_line(line)) return true;
    }
  }
  return false;
}

Result<LegacyMigrationReport> migrate_legacy_memory(MemoryEntriesCache& cache, const fs::path& root,
                                                    const MemoryLock& held) {
  KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  std::error_code error;
  fs::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error));
  const fs::path backup = KORVANE_TRY(migration_backup_folder(root));

  LegacyMigrationReport report;
  report.backup_dir = backup;
  std::vector<MemoryEntry> migrated;
  for (std::string_view name : kMemoryViewFiles) {
    const auto path = migration_source(root, name);
    if (!path) continue;
    auto bytes = read_regular_file(*path);
    if (!bytes) return fail("Failed to read " + std::string(name) + ": " + migration_read_cause(bytes.error()));
    KORVANE_TRY(migration_back_up(backup, name, *bytes));
    std::string text = std::move(*bytes);
    if (!is_valid_utf8(text)) {
      logging::log_warn(kMigrationTarget,
                        "[memory] legacy file is not valid UTF-8; migrated with replacement characters",
                        {{"file", name}, {"backup", (backup / name).string()}});
      text = sanitize_utf8(text);
    }
    std::vector<MemoryEntry> parsed = parse_legacy_memory_markdown(name, text);
    report.parsed += parsed.size();
    std::move(parsed.begin(), parsed.end(), std::back_inserter(migrated));
  }

  KORVANE_TRY(write_memory_entries(cache, root, migrated, held));
  report.written = migrated.size();
  // The five views from the migrated entries, their emit hashes in one save, so
  // that none of them counts as a hand edit.
  if (auto rendered = regenerate_memory_views(root, migrated, held, "Failed to re-emit"); !rendered)
    return fail(rendered.error());

  ProjectMemoryMeta meta = load_project_memory_meta(root);
  meta.memory_migration = MemoryMigrationRecord{
      .completed_at = now_iso8601(),
      .migrated_count = static_cast<std::uint32_t>(std::min<std::size_t>(migrated.size(), UINT32_MAX)),
      .backup_dir = backup.string(),
  };
  KORVANE_TRY(save_project_memory_meta(root, meta, held));
  logging::log_info(kMigrationTarget, "[memory] migrated legacy .md files into entries.jsonl",
                    {{"parsed", report.parsed}, {"written", report.written}, {"backup", backup.string()}});
  return report;
}

Result<void> migrate_legacy_memory_if_needed(MemoryEntriesCache& cache, const fs::path& root) {
  // Checked first without the lock: every call before an agent's context reads
  // at most the five files and writes nothing while there is nothing to migrate.
  if (migration_done(root) || !has_legacy_memory(root)) return {};
  Result<LegacyMigrationReport> report = [&]() -> Result<LegacyMigrationReport> {
    const MemoryLock held = KORVANE_TRY(lock_memory(root));
    // Another thread or korvane process may have migrated while this one waited.
    if (migration_done(root) || !has_legacy_memory(root)) return LegacyMigrationReport{};
    return migrate_legacy_memory(cache, root, held);
  }();
  if (!report) {
    logging::log_warn(kMigrationTarget, "[memory] initialize_if_needed: migration failed", {{"error", report.error()}});
    return fail(std::move(report).error());
  }
  if (report->backup_dir.empty()) return {};
  logging::log_info(
      kMigrationTarget, "[memory] initialize_if_needed: legacy .md migrated into entries.jsonl",
      {{"parsed", report->parsed}, {"written", report->written}, {"backup", report->backup_dir.string()}});
  return {};
}

}  // namespace korvane::memory
