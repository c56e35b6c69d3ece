// The shared start-up, in its order: words, allocator, error reporting and
// logging, start-up path, containment, state, context, the shell, the flush.
#include "app/program_start.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_services.h"
#include "app/exit_handling.h"
#include "app/launcher_words.h"
#include "app/setup_application.h"
#include "base/logging/log.h"
#include "startup/big_stack_thread.h"
#include "startup/session_containment_start.h"
#include "startup/startup_path.h"
#include "store/app_services/installed_paths.h"
#include "store/state/state.h"

namespace korvane::app {
namespace {

app_context::AppContext build_context_on_its_thread() {
  app_context::AppContext context;
  auto outcome = startup::run_on_thread_with_stack(startup::kContextThreadStack, "korvane-context",
                                                   [&context] { context = app_context::build_app_context(); });
  if (outcome == startup::ThreadOutcome::CouldNotStart) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack for the generated application context\n");
    std::exit(101);
  }
  if (outcome == startup::ThreadOutcome::EndedAbnormally) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    std::exit(101);
  }
  return context;
}

}  // namespace

int run_program(int argc, char** argv, const ProgramShell& shell) {
  if (auto exit_code = answer_launcher_words(argc, argv)) return *exit_code;
  // A fixed threshold keeps every large block (a decompressed script served to
  // the page, a big document read) in a mapping of its own that is returned
  // when freed; left to adapt, the allocator raises the threshold after the
  // first such block and the copies that follow stay in the heap for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  static auto error_reporting = crash_reporting::init_error_reporting();
  auto startup_transaction =
      std::make_shared<crash_reporting::Transaction>("app.startup", "app.lifecycle", /*marked_sampled=*/true);
  startup_transaction->bind_to_scope();
  static logging::Span startup_span(logging::Level::Info, "korvane_lib", "app.startup");

  std::vector<std::string> arguments(argv, argv + argc);
  auto startup_path = startup::find_startup_path(arguments);
  // Before anything can start a child: no survivor of a crash runs beside a new
  // one. What was ended is kept for the notice the window shows once a project opens.
  startup::ContainmentOptions containment;
  containment.launcher = shell.launcher;
  (void)startup::contain_terminal_sessions(containment);
  auto state = state::AppState::create(build_app_services());
  // The agents' hooks run the launcher too: it answers the guard words without loading
  // the application, where a program of its own (the test bridge) would load all of it
  // for every hook call.
  if (shell.launcher != ProgramShell{}.launcher) state->services()->installed->guard_executable.set(shell.launcher);

  ProgramStart start;
  start.state = state;
  start.arguments = std::move(arguments);
  start.setup_hook = [captures =
                          SetupCaptures{startup_path, startup_transaction}](const platform::AppHandlePtr& app) mutable {
    return setup_application(app, std::move(captures), default_setup_services());
  };
  start.on_run_event = [exit_services = default_exit_services()](const platform::AppHandlePtr& app,
                                                                 platform::RunEvent event) {
    handle_run_event(app, event, exit_services);
  };
  start.error_reporting = &error_reporting;
  start.context = build_context_on_its_thread();
  int code = shell.run(start);
  // Pending crash reports get their bounded flush before the process ends.
  error_reporting.flush(error_reporting.options().shutdown_timeout);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace korvane::app
