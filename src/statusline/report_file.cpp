// Temporary file, rename, and clean-up of a session report file.
#include "statusline/report_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/ids.h"

namespace korvane::statusline {
namespace {

// Created exclusively and never through a link: whatever already sits at the name is
// not ours and is left alone. What this call created is removed again on failure.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view text) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPublicFileMode);
  if (fd < 0) return fail(std::strerror(errno));
  auto failed = [&path](int cause) {
    ::unlink(path.c_str());
    return fail(std::strerror(cause));
  };
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int cause = put < 0 ? errno : EIO;
      ::close(fd);
      return failed(cause);
    }
    written += static_cast<std::size_t>(put);
  }
  // A full disk can surface only at close on some file systems.
  if (::close(fd) != 0) return failed(errno);
  return {};
}

}  // namespace

Result<void> store_context_report(const std::filesystem::path& folder, std::string_view session_id,
                                  std::string_view text, long pid) {
  const std::string name(session_id);
  const auto final_path = folder / (name + ".json");
  // A random part, so no one can plant a link or a file at the name beforehand.
  const auto temp_path =
      folder / ("." + name + "." + std::to_string(pid) + "." + new_ulid_lower() + ".tmp");

  if (auto written = write_new_file(temp_path, text); !written) {
    return fail("Failed to write " + temp_path.string() + ": " + written.error());
  }
  if (::rename(temp_path.c_str(), final_path.c_str()) != 0) {
    const int cause = errno;
    ::unlink(temp_path.c_str());
    return fail("Failed to rename " + temp_path.string() + ": " + std::strerror(cause));
  }
  return {};
}

}  // namespace korvane::statusline
