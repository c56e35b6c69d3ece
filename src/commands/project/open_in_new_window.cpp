// The second window is a second process; nothing is shared with this one.
#include "commands/project/open_in_new_window.h"

#include <system_error>

#include "platform/process.h"
#include "platform/self_process.h"

namespace korvane::commands::project {

Result<void> open_in_new_window(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return fail("Directory does not exist: " + path);
  auto executable = platform::current_executable();
  if (!executable) return fail("Failed to get current executable: " + executable.error());
  platform::ProcessCommand command{.program = executable->string(), .args = {"--path", path}};
  auto started = platform::spawn_detached(command);
  if (!started) return fail("Failed to spawn new window: " + started.error());
  return {};
}

}  // namespace korvane::commands::project
