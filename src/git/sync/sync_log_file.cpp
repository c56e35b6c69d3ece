// Reading, writing and trimming the checkout's sync log file.
#include "git/sync/sync_log_file.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "platform/tree_ops.h"
#include "records/sync/sync_log.h"

namespace korvane::sync {

// Reads the sync log leniently and replaces it as a whole: a failed read becomes an empty log,
// while a failed write is returned with the step that failed. An append takes three calls in
// order: read the record, push onto its entries, write the record back. Nothing here locks across
// them, so two interleaved appends would lose one entry.
records::SyncLog read_sync_log_record(const std::filesystem::path& project_folder) {
  auto text = platform::read_file_no_follow(project_folder / kSyncLogFileName);
  if (!text || !*text) return {};
  auto log = records::deserialize_sync_log(**text);
  if (!log) return {};
  return std::move(*log);
}

std::vector<records::SyncOutcome> read_sync_log(const std::filesystem::path& project_folder) {
  return read_sync_log_record(project_folder).entries;
}

// Builds a fresh log holding the entries alone, so anything else the stored record carried is
// dropped; write_sync_log_record keeps it.
Result<void> write_sync_log(const std::filesystem::path& project_folder,
                            const std::vector<records::SyncOutcome>& entries) {
  return write_sync_log_record(project_folder, records::SyncLog{.entries = entries});
}

Result<void> write_sync_log_record(const std::filesystem::path& project_folder, const records::SyncLog& log) {
  const std::string text = records::serialize_sync_log(log);
  std::error_code error;
  // A folder that already exists sets no error.
  std::filesystem::create_directories(project_folder, error);
  if (error) return fail("failed to create sync-log parent: " + error.message());
  // A log lost in a crash costs only history, so the rename does not wait for the disk.
  auto written = try_write_file_atomic(project_folder / kSyncLogFileName, text, kPublicFileMode, DiskFlush::skip);
  if (written) return {};
  const std::string cause = std::strerror(written.error().error_number);
  if (written.error().step == FileStep::rename) return fail("failed to rename sync-log: " + cause);
  return fail("failed to write sync-log tmp: " + cause);
}

void push_sync_log_entry(std::vector<records::SyncOutcome>& entries, records::SyncOutcome entry) {
  entries.push_back(std::move(entry));
  // With 50 stored, the new entry makes 51 and the first goes; a file holding 60 becomes 61 and
  // loses its 11 oldest at once.
  if (entries.size() > kSyncLogCapacity)
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kSyncLogCapacity));
}

}  // namespace korvane::sync
