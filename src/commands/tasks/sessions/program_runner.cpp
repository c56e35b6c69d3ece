// The blocking program runner over the platform's process runner.
#include "commands/tasks/sessions/program_runner.h"

namespace korvane::commands::tasks {

Result<platform::ProcessResult> run_program_blocking(std::string_view program, const std::vector<std::string>& args) {
  platform::ProcessCommand command{.program = std::string(program), .args = args};
  return platform::run_process(command);
}

}  // namespace korvane::commands::tasks
