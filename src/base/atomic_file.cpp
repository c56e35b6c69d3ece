// A temporary file of its own per write, fsync, rename; and appends with O_APPEND.
#include "base/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "base/io_error.h"
#include "base/random_bytes.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::unexpected<FileFailure> failure(FileStep step, int error_number) {
  return std::unexpected(FileFailure{step, error_number});
}

bool names_a_file(const fs::path& path) {
  const fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::string display_name(const fs::path& path) { return names_a_file(path) ? path.filename().string() : path.string(); }

// The failure, with `fd` closed, when the file just opened is no regular file
// (a pipe, a device, a folder) or cannot be examined; `status` is filled otherwise.
std::optional<FileFailure> refuse_unless_regular(int fd, struct stat& status) {
  if (::fstat(fd, &status) != 0) {
    const int error_number = errno;
    ::close(fd);
    return FileFailure{FileStep::open, error_number};
  }
  if (S_ISREG(status.st_mode)) return std::nullopt;
  ::close(fd);
  return FileFailure{FileStep::not_regular_file, 0};
}

// Writes all bytes, resuming after signals and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Closes a file just written; a close that fails after a good write fails the
// write (some file systems report a full disk only there). 0 or the first errno.
int close_after_write(int fd, bool written) {
  const int error_number = written ? 0 : (errno != 0 ? errno : EIO);
  if (::close(fd) != 0 && written) return errno;
  return error_number;
}

// A replaced file keeps the permission bits it had (a builder may have narrowed
// them), never wider than asked for.
bool keep_target_mode(int fd, const fs::path& target, mode_t mode) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) return true;  // a new file: mode less the umask
  return ::fchmod(fd, status.st_mode & mode & 07777) == 0;
}

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;
// Leaves room for the dot, the random part and the suffix within a 255-byte file name.
constexpr std::size_t kMaxNameInTemporary = 200;

// A fresh file, never one that exists (or a link planted at its name): the
// name `name_with(<random digits>)`, drawn again in the rare case it is taken.
template <class NameWith>
int create_fresh(NameWith name_with, mode_t mode, fs::path& created) {
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    created = name_with(random_hex(kRandomDigits / 2));
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int create_temporary(const fs::path& path, mode_t mode, fs::path& temporary) {
  const std::string name = path.filename().string();
  return create_fresh(
      [&](const std::string& random) {
        std::string temporary_name = ".";
        temporary_name += std::string_view(name).substr(0, kMaxNameInTemporary);
        temporary_name += '.';
        temporary_name += random;
        temporary_name += kTemporarySuffix;
        return path.parent_path() / temporary_name;
      },
      mode, temporary);
}

// Makes the rename itself durable; the data is already safe, so failures are ignored.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string render(const FileFailure& failure, const fs::path& path, const char* write_prefix) {
  const std::string name = display_name(path);
  switch (failure.step) {
    case FileStep::no_file_name: return write_prefix + name + ": the path names no file";
    case FileStep::rename: return "Failed to atomically rename " + name + ": " + io_error_text(failure.error_number);
    case FileStep::not_regular_file: return write_prefix + name + ": not a regular file";
    case FileStep::open:
    case FileStep::write: break;
  }
  return write_prefix + name + ": " + io_error_text(failure.error_number);
}

}  // namespace

std::expected<StagedFile, FileFailure> try_stage_file_atomic(const fs::path& path, std::string_view content,
                                                             mode_t mode, DiskFlush flush) {
  if (!names_a_file(path)) return failure(FileStep::no_file_name, 0);
  fs::path temporary;
  const int fd = create_temporary(path, mode, temporary);
  if (fd < 0) return failure(FileStep::open, errno);
  const int error_number = close_after_write(
      fd, keep_target_mode(fd, path, mode) && write_all(fd, content) && (flush == DiskFlush::skip || ::fsync(fd) == 0));
  if (error_number != 0) {
    ::unlink(temporary.c_str());
    return failure(FileStep::write, error_number);
  }
  return StagedFile(path, std::move(temporary), flush);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})), flush_(other.flush_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  target_ = std::move(other.target_);
  temporary_ = std::exchange(other.temporary_, {});
  flush_ = other.flush_;
  return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

FileResult StagedFile::commit() {
  if (temporary_.empty()) return failure(FileStep::rename, ENOENT);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error_number = errno;
    discard();
    return failure(FileStep::rename, error_number);
  }
  temporary_.clear();
  if (flush_ == DiskFlush::wait) sync_folder(target_.parent_path());
  return {};
}

FileResult StagedFile::commit_new() {
  if (temporary_.empty()) return failure(FileStep::rename, ENOENT);
  int error_number = 0;
  bool linked = false;
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    error_number = errno;
    // A file system without the flag: a hard link never replaces either.
    if (error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP) {
      linked = ::link(temporary_.c_str(), target_.c_str()) == 0;
      error_number = linked ? 0 : errno;
    }
  }
  // After a rename the temporary name is gone; after a link it is a spare name.
  if (error_number != 0 || linked) {
    discard();
  } else {
    temporary_.clear();
  }
  if (error_number != 0) return failure(FileStep::rename, error_number);
  if (flush_ == DiskFlush::wait) sync_folder(target_.parent_path());
  return {};
}

FileResult try_create_file_atomic(const fs::path& path, std::string_view content, mode_t mode, DiskFlush flush) {
  auto staged = try_stage_file_atomic(path, content, mode, flush);
  if (!staged) return std::unexpected(staged.error());
  return staged->commit_new();
}

FileResult try_write_file_atomic(const fs::path& path, std::string_view content, mode_t mode, DiskFlush flush) {
  auto staged = try_stage_file_atomic(path, content, mode, flush);
  if (!staged) return std::unexpected(staged.error());
  return staged->commit();
}

bool is_atomic_write_temporary(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  if (name.size() < kRandomDigits + 3) return false;  // ".", a name, ".", the digits
  const std::string_view digits = name.substr(name.size() - kRandomDigits);
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name[name.size() - kRandomDigits - 1] == '.';
}

Result<void> write_file_atomic(const fs::path& path, std::string_view content, mode_t mode) {
  auto written = try_write_file_atomic(path, content, mode);
  if (!written) return fail(render(written.error(), path, "Failed to write "));
  return {};
}

FileResult try_write_private_file(const fs::path& path, std::string_view content) {
  if (!names_a_file(path)) return failure(FileStep::no_file_name, 0);
  // Not truncated on opening: the kind of file is checked first. O_NONBLOCK keeps
  // a named pipe from holding the open until a reader comes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return failure(FileStep::open, errno);
  struct stat status {};
  if (auto refused = refuse_unless_regular(fd, status)) return std::unexpected(*refused);
  const bool written = ((status.st_mode & 07777) == kPrivateFileMode || ::fchmod(fd, kPrivateFileMode) == 0) &&
                       ::ftruncate(fd, 0) == 0 && write_all(fd, content);
  const int error_number = close_after_write(fd, written);
  if (error_number != 0) return failure(FileStep::write, error_number);
  return {};
}

Result<void> write_private_file(const fs::path& path, std::string_view content) {
  auto written = try_write_private_file(path, content);
  if (!written) return fail(render(written.error(), path, "Failed to write "));
  return {};
}

std::expected<fs::path, FileFailure> try_create_private_file(const fs::path& folder, std::string_view prefix,
                                                             std::string_view suffix, std::string_view content) {
  if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos)
    return failure(FileStep::no_file_name, 0);
  fs::path created;
  const int fd = create_fresh(
      [&](const std::string& random) { return folder / (std::string(prefix) + random + std::string(suffix)); },
      kPrivateFileMode, created);
  if (fd < 0) return failure(FileStep::open, errno);
  const int error_number = close_after_write(fd, write_all(fd, content));
  if (error_number != 0) {
    ::unlink(created.c_str());
    return failure(FileStep::write, error_number);
  }
  return created;
}

FileResult try_create_new_private_file(const fs::path& path, std::string_view content) {
  if (path.filename().empty()) return failure(FileStep::no_file_name, 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return failure(FileStep::open, errno);
  const int error_number = close_after_write(fd, write_all(fd, content));
  if (error_number != 0) {
    ::unlink(path.c_str());
    return failure(FileStep::write, error_number);
  }
  return {};
}

Result<fs::path> create_private_file(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                                     std::string_view content) {
  auto created = try_create_private_file(folder, prefix, suffix, content);
  if (created) return *created;
  const FileFailure& failure = created.error();
  const std::string in_folder = " a private file in " + folder.string() + ": ";
  switch (failure.step) {
    case FileStep::write: return fail("Failed to write" + in_folder + io_error_text(failure.error_number));
    case FileStep::no_file_name: return fail("Failed to create" + in_folder + "the name holds a '/'");
    default: return fail("Failed to create" + in_folder + io_error_text(failure.error_number));
  }
}

FileResult try_append_line(const fs::path& path, std::string_view line, mode_t mode) {
  std::string record;
  record.reserve(line.size() + 1);
  record.append(line);
  record.push_back('\n');

  // A log committed as a link would have the line appended to whatever it names;
  // O_NONBLOCK keeps a named pipe from holding the open until a reader comes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return failure(FileStep::open, errno);
  struct stat status {};
  if (auto refused = refuse_unless_regular(fd, status)) return std::unexpected(*refused);
  const bool ok = write_all(fd, record);
  const int error_number = ok ? 0 : errno;
  ::close(fd);
  if (!ok) return failure(FileStep::write, error_number);
  return {};
}

std::string file_failure_cause(const FileFailure& failure) {
  if (failure.step == FileStep::not_regular_file) return "not a regular file";
  return io_error_text(failure.error_number);
}

Result<void> append_line(const fs::path& path, std::string_view line, mode_t mode) {
  auto appended = try_append_line(path, line, mode);
  if (!appended) {
    if (appended.error().step == FileStep::write)
      return fail("Failed to append to " + display_name(path) + ": " + io_error_text(appended.error().error_number));
    return fail(render(appended.error(), path, "Failed to open "));
  }
  return {};
}

}  // namespace korvane
