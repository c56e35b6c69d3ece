// Writing, bounding, reading back and removing the kept output files.
#include "agents/pty/run_history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "agents/pty/run_history.h"
#include "agents/session_ledger/session_ledger.h"
#include "base/io_error.h"
#include "store/store_paths/store_path.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;

// Keeps one output file per session, named by its id, under the project's store folder. Writing,
// reading and removing first check the id and then have the store path resolved before they touch
// the disk; pruning works from the folder's listing alone, and removal by owner takes its ids from
// the session ledger.
constexpr std::string_view kOutputFolder = "sessions/output";
constexpr std::string_view kSuffix = ".log";
// A session id is a lower-case ULID; anything longer is not one of ours.
constexpr std::size_t kLongestSessionId = 64;

// No dot and no slash: the name stays in the folder and is never a hidden temporary file.
bool plain_name(std::string_view id) {
  // Letters are compared as ASCII ranges, so the locale has no say. An id such as "../x" fails at
  // its first character.
  return !id.empty() && id.size() <= kLongestSessionId && std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

// Relative to `.korvane`, because the store path helpers take the root and the rest separately. It
// does not check the id; callers run plain_name first.
fs::path relative_file(std::string_view session_id) {
  return fs::path(kOutputFolder) / (std::string(session_id) + std::string(kSuffix));
}

// Closes the descriptor on every way out.
struct OpenFile {
  // A failed open leaves a negative value here, which is not closed.
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Only builds the name: the file need not exist, and links on the way are not looked at.
std::optional<fs::path> kept_history_path(const fs::path& project_root, std::string_view session_id) {
  if (!plain_name(session_id)) return std::nullopt;
  return project_root / ".korvane" / relative_file(session_id);
}

Result<void> write_kept_history(const fs::path& project_root, std::string_view session_id, std::string_view bytes,
                                DiskFlush flush) {
  if (!plain_name(session_id)) return fail("Failed to keep terminal output: not a session id");
  auto file = store_paths::writable_store_path(project_root / ".korvane", relative_file(session_id));
  if (!file) return fail("Failed to keep terminal output: " + file.error());
  std::error_code error;
  // A folder that already exists is no error here, so each write can call this.
  fs::create_directories(file->parent_path(), error);
  if (error) return fail("Failed to keep terminal output: " + io_error_text(error));
  auto written = try_write_file_atomic(*file, bytes, kPrivateFileMode, flush);
  if (!written) return fail("Failed to keep terminal output: " + file_failure_cause(written.error()));
  return {};
}

void prune_kept_histories(const fs::path& project_root, std::size_t keep) {
  auto folder = store_paths::readable_store_path(project_root / ".korvane", kOutputFolder);
  if (!folder) return;
  std::error_code error;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  // An error while listing ends the loop, and the files gathered up to then are still pruned.
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != kSuffix || !it->is_regular_file(error)) continue;
    auto written = fs::last_write_time(path, error);
    // A file whose time cannot be read is neither counted nor removed.
    if (!error) files.emplace_back(written, path);
    error.clear();
  }
  if (files.size() <= keep) return;
  // Newest first, so the surplus is the tail: with 70 files and `keep` at 64, entries 64 to 69 go.
  std::ranges::sort(files, std::greater{}, &std::pair<fs::file_time_type, fs::path>::first);
  for (auto old = files.begin() + static_cast<std::ptrdiff_t>(keep); old != files.end(); ++old)
    fs::remove(old->second, error);
}

std::string read_kept_history(const fs::path& project_root, std::string_view session_id) {
  if (!plain_name(session_id)) return {};
  auto file = store_paths::readable_store_path(project_root / ".korvane", relative_file(session_id));
  if (!file) return {};
  // Never through a link, and a FIFO put in its place never blocks the reader.
  OpenFile opened{::open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat status {};
  // Asked of the open descriptor, so the answer is about the very file the reads below use, even
  // if the name is replaced meanwhile.
  if (opened.fd < 0 || ::fstat(opened.fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  // Only the tail can be replayed; the size says where to start, the reads say how much there is.
  if (status.st_size > static_cast<off_t>(kRunHistoryLimit))
    ::lseek(opened.fd, status.st_size - static_cast<off_t>(kRunHistoryLimit), SEEK_SET);
  // A file of 300,000 bytes is read from offset 37,856. The buffer's size caps the reads, even
  // when the file grows after its size was taken.
  std::string bytes(kRunHistoryLimit, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read = ::read(opened.fd, bytes.data() + got, bytes.size() - got);
    if (read < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here, and what was read before is still returned.
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  // Cuts off the unused zero bytes, which would otherwise be replayed as output.
  bytes.resize(got);
  return bytes;
}

// Needs the owner's rows still in the ledger; when it cannot be loaded, nothing is removed.
void remove_owner_kept_histories(const fs::path& project_root, std::string_view owner_id) {
  auto rows = session_ledger::load_session_ledger(project_root);
  if (!rows) return;
  for (const auto& row : *rows) {
    if (row.owner_id != owner_id) continue;
    auto file = kept_history_path(project_root, row.pty_session_id);
    std::error_code error;
    // An id that is not a plain name gives no path, so it never reaches relative_file.
    if (file && store_paths::readable_store_path(project_root / ".korvane", relative_file(row.pty_session_id)))
      fs::remove(*file, error);
  }
}

}  // namespace korvane::pty
