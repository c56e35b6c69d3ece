// A stand-in for the application in the tests of runs side by side: it starts
// up as the application does (the start-up sweep of what ended runs left, its
// guardian, a subreaper), then starts one terminal session led by the reaper
// with <folder>/agent.sh, one child of the process runner, and the agent file
// of that session, and prints "started <sessions ended> <files removed>". End
// of standard input is the quit: the session's tree is ended and its agent
// files removed, as the application's exit does; a kill -9 is the crash.
//   containment_host <records folder> <folder>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "agents/pty/system_prompt_file.h"
#include "platform/process_tail.h"
#include "platform/pty_posix.h"
#include "platform/containment/run_guardian.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_reaper.h"
#include "startup/leftover_agent_files.h"
#include "startup/session_containment_start.h"

using namespace korvane;

int main(int argc, char** argv) {
  // Its own executable is the launcher, as the application's is: it answers the guardian's and the reaper's words.
  if (auto guardian = platform::run_run_guardian(argc, argv)) return *guardian;
  if (auto reaper = platform::run_session_reaper(argc, argv)) return *reaper;
  if (argc != 3) return 2;
  const std::string folder = argv[2];
  auto findings = startup::contain_terminal_sessions({.records = std::filesystem::path(argv[1])});
  auto terminal =
      platform::PosixPty::spawn({.program = "sh", .args = {folder + "/agent.sh"}, .env_set = {{"DIR", folder}}});
  if (!terminal) {
    std::fprintf(stderr, "%s\n", terminal.error().c_str());
    return 1;
  }
  std::thread([] { (void)platform::run_process_keeping_tail({.program = "sleep", .args = {"300"}}, 4096); }).detach();
  if (auto prompt = pty::write_system_prompt_file("prompt"); !prompt) {
    std::fprintf(stderr, "%s\n", prompt.error().c_str());
    return 1;
  }
  std::printf("started %zu %zu\n", findings.sessions_ended, findings.agent_files_removed);
  std::fflush(stdout);
  std::string ignored;
  while (std::getline(std::cin, ignored)) {}
  (*terminal)->tree()->terminate_and_wait(std::chrono::seconds(5));
  terminal->reset();
  startup::remove_agent_files_of_run(startup::agent_file_folders(), platform::own_run_mark());
  std::fflush(stderr);
  _exit(0);
}
