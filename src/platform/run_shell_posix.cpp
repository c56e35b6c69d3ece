// The run terminal's shell on POSIX systems.
#include "platform/run_shell.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {
namespace {

// Only absolute paths: a relative one would be looked up in the task's worktree.
bool is_executable_file(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

ShellProgram run_terminal_shell_for(std::optional<std::string_view> shell_variable) {
  if (shell_variable) {
    std::string named(*shell_variable);
    if (is_executable_file(named)) return {named, {}};
  }
  if (is_executable_file("/bin/bash")) return {"/bin/bash", {}};
  return {"/bin/sh", {}};
}

ShellProgram run_terminal_shell() {
  const char* shell = std::getenv("SHELL");
  return run_terminal_shell_for(shell ? std::optional<std::string_view>(shell) : std::nullopt);
}

}  // namespace korvane::platform
