// korvane launcher: answers the agent CLI's hook words at once, leads a terminal
// session as its reaper or guards the run's processes, else loads the desktop application library beside it.
// Links only the C and C++ runtimes.
#include <cstdio>

#include "app/launcher_words.h"
#include "platform/app_loader.h"

int main(int argc, char** argv) {
  if (auto exit_code = korvane::app::answer_launcher_words(argc, argv)) return *exit_code;

  auto app_main = korvane::platform::load_application("libkorvane_app.so");
  if (!app_main) {
    std::fprintf(stderr, "korvane cannot start: %s\n", app_main.error().c_str());
    return 1;
  }
  return (*app_main)(argc, argv);
}
