// A stand-in application started for a containment test: its standard input
// is a pipe the test holds (closing it is the quit) and its standard output
// is read back by the test (what it started); a kill -9 is the crash.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::support {

struct HostProgram {
  pid_t pid = -1;
  int input = -1;          // the write end of its standard input
  FILE* output = nullptr;  // its standard output, for the test to read and close
};

// Starts `args` (argv[0] a path) with this process's environment; pid -1 when it could not start.
inline HostProgram start_host_program(std::vector<std::string> args) {
  HostProgram host;
  int in[2], out[2];
  // Close-on-exec from the start: a host started later, from another thread
  // too, must not hold this one's input open past its quit.
  if (::pipe2(in, O_CLOEXEC) != 0) return host;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return host;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&host.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) host.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  host.input = in[1];
  host.output = ::fdopen(out[0], "r");
  return host;
}

}  // namespace korvane::support
