// Whole-file reads of regular files, bounded by the caller's size limit.
#include "base/read_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/io_error.h"
#include "base/large_text.h"
#include "base/utf8.h"

namespace korvane {
namespace {

FileReadFailure system_failure(int error_number) {
  return {FileReadFailure::Kind::system, error_number, io_error_text(error_number)};
}

// Closes the descriptor on every way out of the read.
class ClosedAtEnd {
 public:
  explicit ClosedAtEnd(int fd) : fd_(fd) {}
  ClosedAtEnd(const ClosedAtEnd&) = delete;
  ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
  ~ClosedAtEnd() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes != 0 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, FileReadRules rules) {
  // O_NONBLOCK so opening a FIFO returns at once instead of waiting for a writer; the
  // kind check below then refuses it before any read.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (rules.links == FileLinks::refused) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_failure(errno));
  const ClosedAtEnd closed(fd);

  // The kind is taken from the open file, so nothing swapped in after a check is read.
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(system_failure(errno));
  const std::string name = path.filename().string();
  if (S_ISDIR(status.st_mode)) return std::unexpected(system_failure(EISDIR));
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(FileReadFailure{FileReadFailure::Kind::not_regular, 0, name + " is not a regular file"});
  }
  const auto too_large = [&] {
    return std::unexpected(FileReadFailure{FileReadFailure::Kind::too_large, 0,
                                           name + " is larger than " + byte_size_text(rules.max_bytes)});
  };
  if (static_cast<std::uint64_t>(status.st_size) > rules.max_bytes) return too_large();
  // Of the flags F_SETFL changes only O_NONBLOCK was asked for, so clearing them all clears just it.
  if (::fcntl(fd, F_SETFL, 0) != 0) return std::unexpected(system_failure(errno));

  // At most one byte past the limit is read, so a file that grows while it is read is
  // refused as oversize instead of being followed without end. A short read that brings
  // the text to exactly the size the file had is at its end, without asking again; any
  // other short read asks once more, so a read cut short never ends the text early.
  std::string content;
  const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(status.st_size, rules.max_bytes));
  // Large pages for a file of many megabytes: filled in small ones, its text
  // takes a fault every few kilobytes, which costs more than the read.
  reserve_large_text(content, expected + 1);
  char buffer[65536];
  for (;;) {
    const std::uint64_t room = rules.max_bytes + 1 - content.size();
    const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room));
    const ssize_t got = ::read(fd, buffer, asked);
    if (got > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
      if (content.size() > rules.max_bytes) return too_large();
      if (static_cast<std::size_t>(got) < asked && content.size() == expected) break;
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return std::unexpected(system_failure(errno));
    }
  }
  return content;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, FileReadRules rules) {
  auto content = read_regular_file(path, rules);
  if (!content) return fail(std::move(content.error().cause));
  return std::move(*content);
}

void drop_byte_order_mark(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

Result<std::string> read_text_file(const std::filesystem::path& path, FileReadRules rules) {
  auto text = KORVANE_TRY(read_file_bytes(path, rules));
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  drop_byte_order_mark(text);
  return text;
}

}  // namespace korvane
