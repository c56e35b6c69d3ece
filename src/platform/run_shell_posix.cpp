// The run terminal's shell on POSIX systems.
#include "platform/run_shell.h"

#include <cstdlib>
#include <string>

#include "platform/exe_finder.h"

namespace korvane::platform {
namespace {

// Only absolute paths: a relative one would be looked up in the task's worktree.
bool is_absolute_executable(const std::string& path) {
  return !path.empty() && path.front() == '/' && is_executable_file(path);
}

}  // namespace

ShellProgram run_terminal_shell_for(std::optional<std::string_view> shell_variable) {
  if (shell_variable) {
    std::string named(*shell_variable);
    if (is_absolute_executable(named)) return {named, {}};
  }
  if (is_absolute_executable("/bin/bash")) return {"/bin/bash", {}};
  return {"/bin/sh", {}};
}

ShellProgram run_terminal_shell() {
  const char* shell = std::getenv("SHELL");
  return run_terminal_shell_for(shell ? std::optional<std::string_view>(shell) : std::nullopt);
}

}  // namespace korvane::platform
