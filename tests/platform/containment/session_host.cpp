// A stand-in for the application in the containment tests: starts one terminal
// session per folder with that folder's agent.sh, prints each session's leader
// pid and whether a cgroup holds it, then waits. End of standard input quits
// as the application does (the tree is ended and waited for, then dropped);
// a kill -9 is the crash. It is a child subreaper, as the application is. A
// line "look" is answered "looked" once its collector has had a look.
//   session_host <launcher or -> <records folder or -> <cgroup 0|1> <folder>...
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/containment/own_children.h"
#include "platform/pty_posix.h"
#include "platform/containment/session_containment.h"

using namespace korvane::platform;

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string launcher = argv[1];
  const std::string records = argv[2];
  const bool cgroup = std::string(argv[3]) == "1";
  // As the application: orphans of a killed reaper come back here, not to init.
  if (!become_subreaper()) return 3;
  if (launcher != "-")
    use_session_reaper(
        SessionReaperSetup{.launcher = launcher,
                           .records = records == "-" ? std::nullopt : std::optional<std::filesystem::path>(records)});
  std::vector<std::unique_ptr<PosixPty>> sessions;
  for (int folder = 4; folder < argc; ++folder) {
    auto terminal = PosixPty::spawn({.program = "sh",
                                     .args = {std::string(argv[folder]) + "/agent.sh"},
                                     .env_set = {{"DIR", argv[folder]}},
                                     .contain_in_cgroup = cgroup});
    if (!terminal) {
      std::fprintf(stderr, "%s\n", terminal.error().c_str());
      return 1;
    }
    std::printf("%d %d\n", static_cast<int>((*terminal)->pid()), (*terminal)->tree()->cgroup() ? 1 : 0);
    sessions.push_back(std::move(*terminal));
  }
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    if (line != "look") continue;
    collect_adopted_children();
    std::printf("looked\n");
    std::fflush(stdout);
  }
  for (auto& session : sessions) session->tree()->terminate_and_wait(std::chrono::seconds(5));
  sessions.clear();
  return 0;
}
