// getrandom(2) with the retries it needs; /dev/urandom where the call does not exist.
#include "base/random_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace korvane {
namespace {

bool fill_from_urandom(unsigned char* out, std::size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    const ssize_t got = ::read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  ::close(fd);
  return true;
}

}  // namespace

void fill_random_bytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS && fill_from_urandom(out, size)) return;
      std::fputs("korvane: no random source available\n", stderr);
      std::abort();
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace korvane
