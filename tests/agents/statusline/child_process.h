// Runs a program as a real child process through the product's process runner:
// bytes on its stdin, exactly the given environment, stdout and stderr collected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace korvane::testing {

struct ChildResult {
  platform::ProcessResult run;
  std::string out;
  std::string err;

  bool exited_zero() const { return run.success(); }
};

// Runs program with no arguments and exactly the given environment ("NAME=value"),
// in the folder cwd.
inline ChildResult run_child(const std::string& program, std::string_view input,
                             const std::vector<std::string>& environment, const std::string& cwd) {
  platform::ProcessCommand command;
  command.program = program;
  command.working_dir = cwd;
  command.stdin_bytes = std::string(input);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    command.env_remove.emplace_back(text.substr(0, text.find('=')));
  }
  for (const auto& entry : environment) {
    auto equals = entry.find('=');
    command.env_set.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
  }
  ChildResult result;
  auto run = platform::run_process(command);
  if (!run) {
    result.err = run.error();
    result.run.exit_code = -1;
    return result;
  }
  result.run = *run;
  result.out = run->out;
  result.err = run->err;
  return result;
}

}  // namespace korvane::testing
