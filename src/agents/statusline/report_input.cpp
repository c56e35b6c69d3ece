// A read(2) loop: the report can be large, and stream iterators are slow for it.
#include "agents/statusline/report_input.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace korvane::statusline {

std::string read_report_input(int fd, std::size_t limit) {
  std::string bytes;
  std::size_t filled = 0;
  bytes.resize(std::min<std::size_t>(limit, 64 * 1024));
  while (filled < limit) {
    if (filled == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace korvane::statusline
