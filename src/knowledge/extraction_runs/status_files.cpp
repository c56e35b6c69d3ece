// Lenient reads, atomic writes and the keyed lock of the three status files.
#include "knowledge/extraction_runs/status_files.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "store/store_paths/store_path.h"

namespace korvane::extraction_runs {
namespace {

namespace fs = std::filesystem;

fs::path status_relative(std::string_view folder) { return fs::path(folder) / "status.json"; }

// Every failure, from a refused path to text the codec rejects, ends in a default-constructed
// Status, so a caller cannot tell a broken file from a missing one. For the profile monitor such a
// record is not "running", so it stops without writing anything.
template <class Status>
Status read_status(const fs::path& korvane, std::string_view folder) {
  const auto file = store_paths::readable_store_path(korvane, status_relative(folder));
  if (!file) return {};
  std::error_code error;
  if (!fs::exists(*file, error)) return {};
  auto text = read_text_file(*file);
  if (!text) return {};
  auto status = codec::from_text<Status>(*text);
  if (!status) return {};
  return std::move(*status);
}

// Initialised by position, so the field order matters. The views are not copied: they must outlive
// the write_status call, as the literals passed below do.
struct WriteTexts {
  std::string_view folder;
  bool create_folder;
  std::string_view create_failure;  // "Failed to create … dir: "
  std::string_view write_failure;   // "Failed to write … status.json: "
};

// Takes no lock itself. A caller that read the status first must hold lock_status_file from that
// read until this returns, as settle_profile_run does.
template <class Status>
Result<void> write_status(const fs::path& korvane, const Status& status, const WriteTexts& texts) {
  auto file = store_paths::writable_store_path(korvane, status_relative(texts.folder));
  // A refused path gets the write prefix too, and returns before any folder is made.
  if (!file) return fail(std::string(texts.write_failure) + file.error());
  if (texts.create_folder) {
    std::error_code error;
    // An existing folder is no error here, so later writes pass through unchanged.
    fs::create_directories(file->parent_path(), error);
    if (error) return fail(std::string(texts.create_failure) + io_error_text(error.value()));
  }
  auto written = try_write_file_atomic(*file, codec::to_pretty(status));
  if (!written) return fail(std::string(texts.write_failure) + file_failure_cause(written.error()));
  return {};
}

}  // namespace

records::ProfileExtractionStatus read_profile_status(const fs::path& korvane) {
  return read_status<records::ProfileExtractionStatus>(korvane, kProfileFolder);
}

Result<void> write_profile_status(const fs::path& korvane, const records::ProfileExtractionStatus& status) {
  return write_status(korvane, status,
                      {kProfileFolder, true,
                       "Failed to create project-profile dir: ", "Failed to write project-profile status.json: "});
}

records::OpsRulesStatus read_ops_rules_status(const fs::path& korvane) {
  return read_status<records::OpsRulesStatus>(korvane, kOpsRulesFolder);
}

Result<void> write_ops_rules_status(const fs::path& korvane, const records::OpsRulesStatus& status) {
  return write_status(
      korvane, status,
      {kOpsRulesFolder, true, "Failed to create ops-rules dir: ", "Failed to write ops-rules status.json: "});
}

records::ExtractionStatus read_design_extraction_status(const fs::path& korvane) {
  return read_status<records::ExtractionStatus>(korvane, kDesignFolder);
}

Result<void> write_design_extraction_status(const fs::path& korvane, const records::ExtractionStatus& status) {
  // With create_folder false, a missing folder is left to surface as a failure of the write
  // itself.
  return write_status(korvane, status, {kDesignFolder, false, "", "Failed to write extraction status.json: "});
}

// The lock lasts as long as the returned value, so keep it in a named variable across both read
// and write; a discarded result unlocks at once.
Result<state::KeyedFileLock> lock_status_file(const fs::path& korvane, std::string_view folder) {
  return state::lock_guarded_path(korvane / status_relative(folder));
}

}  // namespace korvane::extraction_runs
