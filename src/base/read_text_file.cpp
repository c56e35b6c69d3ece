// Whole-file UTF-8 reads for the small text files the program owns.
#include "base/read_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/io_error.h"
#include "base/utf8.h"

namespace korvane {

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error_text(errno));
  std::string text;
  char buffer[65536];
  int failure = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      failure = errno;
      break;
    }
  }
  ::close(fd);
  if (failure != 0) return fail(io_error_text(failure));
  return text;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto text = KORVANE_TRY(read_file_bytes(path));
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace korvane
