// Runs the hook executable as a real child process through the product's process
// runner: the hook request on its stdin (or a file as stdin), its own TMPDIR, its
// output and exit status collected.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "platform/process.h"

namespace korvane::guards::testing {

// KORVANE_GUARD_BIN when set, else the real launcher beside the tests.
inline std::string guard_binary() {
  if (const char* bin = std::getenv("KORVANE_GUARD_BIN"); bin != nullptr && *bin != '\0') return bin;
  return support::build_bin_dir() + "/korvane";
}

struct GuardCall {
  std::vector<std::string> args;         // after the program name: guard word, options
  std::string input;                     // written to stdin, then stdin is closed
  std::string tmpdir;                    // TMPDIR of the child
  std::string cwd;                       // working folder of the child; empty keeps ours
  std::optional<std::string> stdin_path; // opened as stdin in place of `input`
};

struct GuardRun {
  platform::ProcessResult process;
  std::string out;
  std::string err;

  bool exited_zero() const { return process.success(); }
};

inline GuardRun run_guard(const GuardCall& call) {
  platform::ProcessCommand command{.program = guard_binary(), .args = call.args};
  command.working_dir = call.cwd;
  command.env_set = {{"TMPDIR", call.tmpdir}};
  if (call.stdin_path) {
    command.stdin_file = *call.stdin_path;
  } else {
    command.stdin_bytes = call.input;
  }
  GuardRun result;
  auto run = platform::run_process(command);
  if (!run) {
    ADD_FAILURE() << "cannot start " << command.program << ": " << run.error();
    return result;
  }
  result.process = *run;
  result.out = run->out;
  result.err = run->err;
  return result;
}

}  // namespace korvane::guards::testing
