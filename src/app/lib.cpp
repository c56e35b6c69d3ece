// Desktop start-up: everything after the hook words, from logging to the event loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/webview_failure.h"
#include "app_context/app_context.h"
#include "platform/gtk/shell_gtk.h"
#include "startup/big_stack_thread.h"
#include "startup/startup_path.h"

namespace korvane::app {
namespace {

app_context::AppContext build_context_on_its_thread() {
  app_context::AppContext context;
  auto outcome = startup::run_on_thread_with_stack(
      startup::kContextThreadStack, "korvane-context",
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
  std::vector<std::string> args(argv, argv + argc);
  auto startup_path = startup::find_startup_path(args);
  (void)startup_path;

  platform::ShellSetup setup;
  setup.plugins = {"shell", "dialog", "updater", "process"};

  auto context = build_context_on_its_thread();
  auto application = platform::build_gtk_application(std::move(setup), context);
  if (!application) report_webview_failure(application.error());
  return (*application)->run(nullptr);
}

}  // namespace korvane::app

extern "C" __attribute__((visibility("default"))) int korvane_app_main(int argc, char** argv) {
  return korvane::app::run_desktop(argc, argv);
}
