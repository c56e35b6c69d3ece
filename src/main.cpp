// korvane launcher: answers the agent CLI's hook words at once, leads a terminal
// session as its reaper or guards the run's processes, else loads the desktop application library beside it.
// Links only the C and C++ runtimes.
#include <cstdio>

#include "agents/guards/hook_dispatch.h"
#include "platform/app_loader.h"
#include "platform/run_guardian.h"
#include "platform/session_reaper.h"

int main(int argc, char** argv) {
  if (auto exit_code = korvane::guards::run_hook_guards(argc, argv)) return *exit_code;
  if (auto exit_code = korvane::platform::run_session_reaper(argc, argv)) return *exit_code;
  if (auto exit_code = korvane::platform::run_run_guardian(argc, argv)) return *exit_code;

  auto app_main = korvane::platform::load_application("libkorvane_app.so");
  if (!app_main) {
    std::fprintf(stderr, "korvane cannot start: %s\n", app_main.error().c_str());
    return 1;
  }
  return (*app_main)(argc, argv);
}
