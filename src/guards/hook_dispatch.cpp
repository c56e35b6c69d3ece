// Hook-word dispatch: tries the four guards in their fixed order.
#include "guards/hook_dispatch.h"

#include <string_view>
#include <vector>

#include "guards/design_write_guard.h"
#include "guards/memory_write_guard.h"
#include "guards/review_read_guard.h"
#include "guards/taskmd_write_guard.h"

namespace korvane::guards {

std::optional<int> run_hook_guards(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  try {
    std::vector<std::string_view> args(argv, argv + argc);
    if (auto code = run_design_write_guard(args)) return code;
    if (auto code = run_memory_write_guard(args)) return code;
    if (auto code = run_taskmd_write_guard(args)) return code;
    if (auto code = run_review_read_guard(args)) return code;
    return std::nullopt;
  } catch (...) {
    // Only allocation can throw here; a guard that cannot judge allows.
    const std::string_view word = argv[1];
    if (word == kDesignWriteGuardWord || word == kMemoryWriteGuardWord ||
        word == kTaskmdWriteGuardWord || word == kReviewReadGuardWord) {
      return 0;
    }
    return std::nullopt;
  }
}

}  // namespace korvane::guards
