// A stand-in for the application in the run-containment tests: makes itself a
// child subreaper, starts its run guardian from the launcher and takes it as
// the session reaper too, then runs one command through the process runner,
// contained as the sign-in probe is (or "plain", as a local git is, so that
// the guardian alone stands between it and init), on a thread of its own and
// says so on standard output. End of standard input is the quit: the process
// ends at once, as the application does, with the command still running; a
// kill -9 is the crash.
//   runner_host <launcher> <shell script> [plain]
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/containment/own_children.h"
#include "platform/process_tail.h"
#include "platform/containment/run_guardian.h"
#include "platform/containment/session_containment.h"

using namespace korvane::platform;

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "plain")) return 2;
  const bool contained = argc == 3;
  if (!become_subreaper()) return 3;
  if (auto guardian = start_run_guardian(argv[1]); !guardian) {
    std::fprintf(stderr, "%s\n", guardian.error().c_str());
    return 1;
  }
  use_session_reaper(SessionReaperSetup{.launcher = argv[1]});
  const std::string script = argv[2];
  std::thread([script, contained] {
    (void)run_process_keeping_tail({.program = "sh", .args = {"-c", script}, .contained = contained}, 4096);
  }).detach();
  std::printf("started\n");
  std::fflush(stdout);
  std::string ignored;
  while (std::getline(std::cin, ignored)) {}
  std::fflush(stderr);
  _exit(0);
}
