// Desktop start-up: the shared road with the webview window as its shell.
// Exported as korvane_app_main for the launcher.
#include <string>
#include <utility>

#include "app/program_start.h"
#include "app/webview_failure.h"
#include "commands/table/command_table.h"
#include "platform/gtk/shell_gtk.h"
#include "store/state/state.h"

namespace korvane::app {
namespace {

// Called by run_program when all but the event loop has started. It moves the setup hook and the
// context out of `start`, so one ProgramStart serves one call; the result becomes the process's
// exit code.
int run_window(ProgramStart& start) {
  platform::ShellSetup setup;
  setup.plugins = {"shell", "dialog", "updater", "process"};
  setup.state = start.state;
  setup.state_type_name = std::string(state::kAppStateTypeName);
  setup.invoke_handler = commands::dispatch_any_command;
  setup.arguments = start.arguments;
  setup.setup_hook = std::move(start.setup_hook);
  auto application = platform::build_gtk_application(std::move(setup), std::move(start.context));
  // Does not return, so the dereference below only sees a built application. It flushes through
  // the guard itself, because run_program's closing flush is not reached.
  if (!application) report_webview_failure(application.error(), *start.error_reporting);
  return (*application)->run(start.on_run_event);
}

}  // namespace

// The launcher field keeps its default, so run_program leaves guard_executable unset here.
int run_desktop(int argc, char** argv) { return run_program(argc, argv, ProgramShell{.run = run_window}); }

}  // namespace korvane::app

extern "C" __attribute__((visibility("default"))) int korvane_app_main(int argc, char** argv) {
  return korvane::app::run_desktop(argc, argv);
}
