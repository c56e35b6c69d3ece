// The running process's executable through /proc/self/exe, its pid and the host name.
#include "platform/self_process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "base/io_error.h"

namespace korvane::platform {

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(io_error_text(error.value()));
  return path;
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace korvane::platform
