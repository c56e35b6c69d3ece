// status.json of the curator: lenient load, atomic rewrite, the keyed lock.
#include "reviews/store/curator_status_file.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "store/store_paths/store_path.h"

namespace korvane::reviews {
namespace {

// Keeps the curator's record as one small file that is read whole, changed in memory and replaced
// whole. Loading turns a failure into a default record, while writing reports its failure as text.
// Changes go through the lock, then load, callback and write, so one change builds on the result
// of the one before it. The plain write takes no lock itself, so code that writes a record based
// on an earlier load must hold the lock across both.
const std::filesystem::path kCuratorStatusRelative = std::filesystem::path("reviews") / "curator" / "status.json";

}  // namespace

std::filesystem::path curator_status_path(const std::filesystem::path& korvane_folder) {
  return korvane_folder / kCuratorStatusRelative;
}

records::CuratorStatus load_curator_status(const std::filesystem::path& korvane_folder) {
  const auto file = store_paths::readable_store_path(korvane_folder, kCuratorStatusRelative);
  if (!file) return {};
  std::error_code error;
  // The error_code form does not throw: a failed lookup answers false and reads like a missing
  // file.
  if (!std::filesystem::exists(*file, error)) return {};
  auto text = read_text_file(*file);
  if (!text) return {};
  auto status = records::parse_curator_status(*text);
  if (!status) return {};
  return std::move(*status);
}

Result<void> write_curator_status(const std::filesystem::path& korvane_folder, const records::CuratorStatus& status) {
  auto file = store_paths::writable_store_path(korvane_folder, kCuratorStatusRelative);
  if (!file) return fail("Failed to write curator status.json: " + file.error());
  std::error_code error;
  std::filesystem::create_directories(file->parent_path(), error);
  if (error) return fail("Failed to create curator status dir: " + io_error_text(error.value()));
  // Through a temporary file of its own: a crash never leaves a truncated
  // record, and a link planted at the name is replaced, never followed.
  auto written = try_write_file_atomic(*file, records::serialize_curator_status(status));
  if (!written) return fail("Failed to write curator status.json: " + file_failure_cause(written.error()));
  return {};
}

Result<state::KeyedFileLock> lock_curator_status(const std::filesystem::path& korvane_folder) {
  return state::lock_guarded_path(curator_status_path(korvane_folder));
}

Result<records::CuratorStatus> change_curator_status(const std::filesystem::path& korvane_folder,
                                                     const std::function<bool(records::CuratorStatus&)>& change) {
  // Not read again, but it must stay a named local: the lock has to last until the write below is
  // done.
  auto held = KORVANE_TRY(lock_curator_status(korvane_folder));
  records::CuratorStatus status = load_curator_status(korvane_folder);
  // A declined change leaves the file untouched, yet edits the callback made before returning
  // false are still in the record answered here.
  if (!change(status)) return status;
  KORVANE_TRY(write_curator_status(korvane_folder, status));
  return status;
}

Result<void> record_curator_submission(const std::filesystem::path& korvane_folder, const std::string& merge_summary) {
  auto changed = change_curator_status(korvane_folder, [&](records::CuratorStatus& status) {
    status.submission_recorded = true;
    status.merge_summary = merge_summary;
    return true;
  });
  if (!changed) return fail(changed.error());
  return {};
}

}  // namespace korvane::reviews
