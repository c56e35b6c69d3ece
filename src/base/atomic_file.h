// Whole-file rewrites that a reader never sees half done, and one-write appends to logs.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane {

constexpr mode_t kPublicFileMode = 0644;
constexpr mode_t kPrivateFileMode = 0600;

// Which step of a file operation failed, with the system's error number.
enum class FileStep { no_file_name, open, not_regular_file, write, rename };
struct FileFailure {
  FileStep step;
  int error_number;  // 0 for no_file_name
};
using FileResult = std::expected<void, FileFailure>;

// Whether a rewrite waits for the disk. `skip` only for a live reading that is
// replaced every few seconds and whose loss in a crash costs nothing: the
// rename still shows a reader the old or the new file whole.
enum class DiskFlush { wait, skip };

// Writes a temporary file of its own in the target's folder (hidden, random,
// see is_atomic_write_temporary; created exclusively, never through a link),
// flushes it to disk, renames it over the target and flushes the folder (both
// flushes left out with DiskFlush::skip). On
// failure the temporary file is removed and the target is left as it was.
// A new file gets `mode` less the umask; a replaced file keeps its permission
// bits, narrowed to `mode`. Overlapping writers of one target never share a
// temporary file: each rename puts one whole text in place, the last one wins.
FileResult try_write_file_atomic(const std::filesystem::path& path, std::string_view content,
                                 mode_t mode = kPublicFileMode, DiskFlush flush = DiskFlush::wait);

class StagedFile;

// The first half of try_write_file_atomic: the temporary file written and
// flushed (same name, mode and failures), the target not yet touched.
std::expected<StagedFile, FileFailure> try_stage_file_atomic(const std::filesystem::path& path,
                                                             std::string_view content, mode_t mode = kPublicFileMode,
                                                             DiskFlush flush = DiskFlush::wait);

// A whole new text written to a temporary file of its own beside its target
// and flushed, not yet in place: commit() renames it over the target and flushes
// the folder; one never committed is removed when it goes. For a caller that
// must have several files ready before the first one is replaced.
class StagedFile {
 public:
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Once only; on failure the temporary file is removed and the target left as it was.
  FileResult commit();
  // commit() that never replaces: when the target exists (or a link sits at its
  // name) it fails with EEXIST at FileStep::rename and the target is untouched.
  FileResult commit_new();
  const std::filesystem::path& target() const { return target_; }

 private:
  friend std::expected<StagedFile, FileFailure> try_stage_file_atomic(const std::filesystem::path&, std::string_view,
                                                                      mode_t, DiskFlush);
  StagedFile(std::filesystem::path target, std::filesystem::path temporary, DiskFlush flush)
      : target_(std::move(target)), temporary_(std::move(temporary)), flush_(flush) {}
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty once committed or discarded
  DiskFlush flush_;
};

// try_write_file_atomic for a file that must not exist yet: the whole text
// appears at once under the name, or the call fails with EEXIST at
// FileStep::rename when something already has that name, which stays as it was.
// For names minted by the program that another writer may take meanwhile.
FileResult try_create_file_atomic(const std::filesystem::path& path, std::string_view content,
                                  mode_t mode = kPublicFileMode, DiskFlush flush = DiskFlush::wait);

// Whether a file name is one of try_write_file_atomic's temporary files:
// `.<target name>.<16 hex digits>.tmp`, so watchers and listings can pass them over.
bool is_atomic_write_temporary(std::string_view file_name);

// Writes the whole file in place (created or truncated, no temporary file) for a
// secret only the user may read: never through a symbolic link at the last
// component, only onto a regular file, mode 0600 also when it existed before.
// Readers may see it half written.
FileResult try_write_private_file(const std::filesystem::path& path, std::string_view content);

// try_write_private_file with the texts of write_file_atomic
// ("Failed to write <name>: not a regular file" for a folder, a pipe or a device).
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content);

// Creates a new file for a secret under a name no one can guess or plant
// beforehand: `<folder>/<prefix><16 hex digits><suffix>`, created exclusively
// (never through a link, never over an existing file) with mode 0600, holding
// `content`. Returns its path; on failure nothing is left behind. Meant for a
// folder private to the user (platform::private_user_dir).
std::expected<std::filesystem::path, FileFailure> try_create_private_file(const std::filesystem::path& folder,
                                                                          std::string_view prefix,
                                                                          std::string_view suffix,
                                                                          std::string_view content);

// Creates `path` itself as a new file of mode 0600 holding `content`: never
// over an existing file or through a link planted at its name (EEXIST then),
// and removed again when the write fails. For a name that is already random.
FileResult try_create_new_private_file(const std::filesystem::path& path, std::string_view content);

// try_create_private_file with the texts "Failed to create a private file in
// <folder>: <cause>" and "Failed to write a private file in <folder>: <cause>".
Result<std::filesystem::path> create_private_file(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::string_view suffix, std::string_view content);

// try_write_file_atomic with the product's texts: "Failed to write <name>: <cause>"
// or "Failed to atomically rename <name>: <cause>", <name> being the file name.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content,
                               mode_t mode = kPublicFileMode);

// Appends `line` and a line break with one O_APPEND write, creating the file
// with `mode` when missing, so concurrent writers never interleave inside a line.
// Never through a symbolic link at the last component (open fails with ELOOP)
// and only onto a regular file (FileStep::not_regular_file for a pipe, a device
// or a folder).
FileResult try_append_line(const std::filesystem::path& path, std::string_view line, mode_t mode = kPublicFileMode);

// The cause of a failure as the texts above put it: "not a regular file" or the system's text.
std::string file_failure_cause(const FileFailure& failure);

// try_append_line with the texts "Failed to open <name>: <cause>" and
// "Failed to append to <name>: <cause>".
Result<void> append_line(const std::filesystem::path& path, std::string_view line, mode_t mode = kPublicFileMode);

}  // namespace korvane
