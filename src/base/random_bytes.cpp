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

// Fills buffers in a loop, since one call may deliver fewer bytes than asked: the pointer moves on
// and the size shrinks until nothing is left. The hexadecimal text is built on the same fill.
bool fill_from_urandom(unsigned char* out, std::size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    const ssize_t got = ::read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    // End of file counts as failure too; otherwise a read of 0 bytes would repeat forever.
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
      // Both values have already moved past the bytes delivered, so the fallback fills only the
      // rest.
      if (errno == ENOSYS && fill_from_urandom(out, size)) return;
      std::fputs("korvane: no random source available\n", stderr);
      std::abort();
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::string random_hex(std::size_t bytes) {
  std::string random(bytes, '\0');
  fill_random_bytes(random.data(), random.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes);
  // Unsigned, so the shift gives an index from 0 to 15: 0xAF becomes "af".
  for (unsigned char byte : random) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace korvane
