// Desktop start-up: everything after the hook words, from crash reporting and
// logging to the event loop. Exported as korvane_app_main for the launcher.
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/exit_handling.h"
#include "app/setup_application.h"
#include "app/webview_failure.h"
#include "platform/app_context/app_context.h"
#include "commands/table/command_table.h"
#include "services/crash_reporting/error_reporting.h"
#include "base/logging/log.h"
#include "platform/gtk/shell_gtk.h"
#include "startup/big_stack_thread.h"
#include "startup/session_containment_start.h"
#include "startup/startup_path.h"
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

int run_desktop(int argc, char** argv) {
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

  auto startup_path = startup::find_startup_path(std::vector<std::string>(argv, argv + argc));
  // Before anything can start a child: no survivor of a crash runs beside a new
  // one. What was ended is kept for the notice the window shows once a project opens.
  (void)startup::contain_terminal_sessions();
  auto state = state::AppState::create(build_app_services());

  platform::ShellSetup setup;
  setup.plugins = {"shell", "dialog", "updater", "process"};
  setup.state = state;
  setup.state_type_name = std::string(state::kAppStateTypeName);
  setup.invoke_handler = commands::dispatch_any_command;
  setup.arguments.assign(argv, argv + argc);
  setup.setup_hook = [captures =
                          SetupCaptures{startup_path, startup_transaction}](const platform::AppHandlePtr& app) mutable {
    return setup_application(app, std::move(captures), default_setup_services());
  };

  auto context = build_context_on_its_thread();
  auto application = platform::build_gtk_application(std::move(setup), std::move(context));
  if (!application) report_webview_failure(application.error(), error_reporting);
  int code =
      (*application)
          ->run([exit_services = default_exit_services()](const platform::AppHandlePtr& app, platform::RunEvent event) {
            handle_run_event(app, event, exit_services);
          });
  // The loop's end is the process's end: detached background threads must not
  // race static destructors. Pending crash reports get their bounded flush first.
  error_reporting.flush(error_reporting.options().shutdown_timeout);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace korvane::app

extern "C" __attribute__((visibility("default"))) int korvane_app_main(int argc, char** argv) {
  return korvane::app::run_desktop(argc, argv);
}
