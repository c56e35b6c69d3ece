// Hook-word dispatch: tries the four guards in their fixed order, then the
// session-start wait for the agent's tools.
#include "agents/guards/hook_dispatch.h"

#include <string_view>
#include <vector>

#include "agents/guards/await_agent_tools.h"
#include "agents/guards/design_write_guard.h"
#include "agents/guards/memory_write_guard.h"
#include "agents/guards/review_read_guard.h"
#include "agents/guards/taskmd_write_guard.h"
#include "platform/broken_pipe.h"

namespace korvane::guards {

namespace {

bool is_hook_word(std::string_view word) {
  return word == kDesignWriteGuardWord || word == kMemoryWriteGuardWord || word == kTaskmdWriteGuardWord ||
         word == kReviewReadGuardWord || word == kAwaitAgentToolsWord;
}

}  // namespace

std::optional<int> run_hook_guards(int argc, char** argv) {
  if (argc < 2 || !is_hook_word(argv[1])) return std::nullopt;
  // The agent CLI may stop reading before the answer is written; the exit code must
  // still be 0, so a failed write of the answer only loses the answer.
  platform::ignore_broken_pipe();
  try {
    std::vector<std::string_view> args(argv, argv + argc);
    if (auto code = run_design_write_guard(args)) return code;
    if (auto code = run_memory_write_guard(args)) return code;
    if (auto code = run_taskmd_write_guard(args)) return code;
    if (auto code = run_review_read_guard(args)) return code;
    if (auto code = run_await_agent_tools(args)) return code;
    return std::nullopt;
  } catch (...) {
    // Only allocation can throw here; a guard that cannot judge allows, and a
    // wait that cannot go on lets the session start.
    return 0;
  }
}

}  // namespace korvane::guards
