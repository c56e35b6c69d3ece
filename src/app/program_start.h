// The one start-up road of the programs that run the back end, the desktop
// window and the test bridge: the launcher's words, error reporting and
// logging, the containment of every child, the state with its services, the
// setup hook and the exit steps. Only the shell that runs the event loop differs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_context/app_context.h"
#include "platform/shell.h"
#include "services/crash_reporting/error_reporting.h"

namespace korvane::state {
class AppState;
}

namespace korvane::app {

// What the shell is handed, everything else already started.
struct ProgramStart {
  std::shared_ptr<state::AppState> state;
  app_context::AppContext context;
  // The process's own arguments, executable first.
  std::vector<std::string> arguments;
  // Run once the shell's loop is ready.
  platform::SetupHook setup_hook;
  // Every run event of the shell; the exit event runs the exit steps.
  std::function<void(const platform::AppHandlePtr&, platform::RunEvent)> on_run_event;
  const crash_reporting::ErrorReportingGuard* error_reporting = nullptr;
};

struct ProgramShell {
  // The executable that answers the reaper's and the guardian's words.
  std::filesystem::path launcher = "/proc/self/exe";
  // Builds the shell, runs its loop to the end and gives the exit code.
  std::function<int(ProgramStart&)> run;
};

// Gives the exit code of a launcher's word argv[1] names; otherwise runs the
// program to its end and ends the process with the shell's code, without
// static destructors, so detached background threads never race them.
int run_program(int argc, char** argv, const ProgramShell& shell);

}  // namespace korvane::app
