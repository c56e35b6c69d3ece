// A stand-in application in a pid namespace of its own, as a korvane in a
// container or a sandbox runs: `unshare -p -f --mount-proc` as root. Its first
// process is a shell that runs the stand-in, then sleeps on as the namespace's
// init, so that what the stand-in leaves is ended by korvane (its guardian),
// not by the kernel at the end of the namespace. The test finds its processes
// by an entry of its own in their environment, as pids inside read otherwise.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/host_program.h"
#include "support/session_processes.h"

namespace korvane::support {

// Whether a pid namespace of its own can be had here (root, or a kernel that lets us).
inline bool own_pid_namespaces_work() { return std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") == 0; }

inline HostProgram start_in_own_pid_namespace(std::vector<std::string> args) {
  std::vector<std::string> words = {"/usr/bin/unshare",       "-p", "-f", "--mount-proc", "/bin/sh", "-c",
                                    "\"$@\"; exec sleep 300", "sh"};
  words.insert(words.end(), args.begin(), args.end());
  return start_host_program(std::move(words));
}

// Ends the namespace: its init (the child of unshare) takes every process in it along.
inline void end_own_pid_namespace(pid_t unshare) {
  for (pid_t child : children_of(unshare)) ::kill(child, SIGKILL);
  ::kill(unshare, SIGKILL);
  ::waitpid(unshare, nullptr, 0);
}

// Ends the namespace at the end of a scope, also one a failed check left early.
struct PidNamespaceEnd {
  explicit PidNamespaceEnd(pid_t started) : unshare(started) {}
  ~PidNamespaceEnd() { end_own_pid_namespace(unshare); }
  PidNamespaceEnd(const PidNamespaceEnd&) = delete;
  PidNamespaceEnd& operator=(const PidNamespaceEnd&) = delete;
  pid_t unshare;
};

}  // namespace korvane::support
