// The shell a task's run terminal starts: the builder's login shell where it
// can be run, else a standard one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

struct ShellProgram {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const ShellProgram&) const = default;
};

// `$SHELL` when it is set to the absolute path of an executable file, else /bin/bash when it can be
// run, else /bin/sh; no arguments.
ShellProgram run_terminal_shell();

// The same choice with the value of SHELL given (none: unset).
ShellProgram run_terminal_shell_for(std::optional<std::string_view> shell_variable);

}  // namespace korvane::platform
