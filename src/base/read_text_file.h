// Reads a whole file as UTF-8 text or bytes with plain read(2), so a folder or device at
// the path gives an error instead of an exception. Files come from a repository that
// anyone may have committed to, so the reader never follows a link at the last component
// unless asked, reads only regular files (a FIFO never blocks it, /dev/zero never fills
// memory) and stops one byte past the caller's size limit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace korvane {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// The size limits per kind of file, each far above any file the program writes, so only
// a hostile or broken file meets one.
namespace file_limits {
inline constexpr std::uint64_t config = 1 * kMiB;     // config.yaml and the like
inline constexpr std::uint64_t document = 16 * kMiB;  // task.md, state.json, actions.json, records
inline constexpr std::uint64_t log = 128 * kMiB;      // append-only JSON-lines logs and ledgers
}  // namespace file_limits

// A link at the last component: refused (ELOOP) for files from a repository; followed
// only for the program's own files outside one (preferences, the home folder's settings).
enum class FileLinks { refused, followed };

struct FileReadRules {
  std::uint64_t max_bytes = file_limits::document;
  FileLinks links = FileLinks::refused;
};

struct FileReadFailure {
  enum class Kind { system, not_regular, too_large };
  Kind kind = Kind::system;
  int error_number = 0;  // for `system`: ENOENT, ELOOP, EISDIR, EACCES, ...
  std::string cause;     // the text a caller puts behind its own prefix
};

// The file's bytes, with the failure's kind for a caller that branches on it. A folder
// gives EISDIR as a read of it always did; a FIFO, socket or device gives
// "<name> is not a regular file"; an oversize file "<name> is larger than <limit>".
std::expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path,
                                                              FileReadRules rules = {});

// Drops one UTF-8 byte-order mark at the start of a file's text: an editor's save may
// put one there, and it is the encoding's signature, not part of the text. One inside a
// text (two files joined) stays, for the reader to refuse.
void drop_byte_order_mark(std::string& text);

// The file's text without a leading byte-order mark; on failure the cause alone
// ("No such file or directory (os error 2)", "stream did not contain valid UTF-8",
// "config.yaml is larger than 1 MiB"), for the caller to put behind its own prefix.
Result<std::string> read_text_file(const std::filesystem::path& path, FileReadRules rules = {});

// The file's bytes as they are, for a caller that decodes them itself; errors as above.
Result<std::string> read_file_bytes(const std::filesystem::path& path, FileReadRules rules = {});

// "1 MiB", "512 KiB", "1000 bytes": a limit as the refusal names it.
std::string byte_size_text(std::uint64_t bytes);

}  // namespace korvane
