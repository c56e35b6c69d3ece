// The launcher's words, in the order they are tried.
#include "app/launcher_words.h"

#include "agents/guards/hook_dispatch.h"
#include "platform/containment/run_guardian.h"
#include "platform/containment/session_reaper.h"

namespace korvane::app {

std::optional<int> answer_launcher_words(int argc, char** argv) {
  if (auto exit_code = guards::run_hook_guards(argc, argv)) return exit_code;
  if (auto exit_code = platform::run_session_reaper(argc, argv)) return exit_code;
  return platform::run_run_guardian(argc, argv);
}

}  // namespace korvane::app
