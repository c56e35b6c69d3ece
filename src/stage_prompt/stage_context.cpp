// The stage context.
#include "stage_prompt/stage_context.h"

namespace korvane::stage_prompt {

// Returns the same failure for every call, without reading the repository, task or stage.
Result<std::string> build_stage_context(const std::filesystem::path&, std::string_view,
                                        std::string_view) {
  return fail("Stage contexts are not available yet");
}

}  // namespace korvane::stage_prompt
