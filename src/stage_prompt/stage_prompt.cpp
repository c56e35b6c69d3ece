// The stage prompt.
#include "stage_prompt/stage_prompt.h"

namespace korvane::stage_prompt {

// Answers any input with one fixed failure, so a caller always gets the error branch.
Result<StagePrompt> build_stage_prompt(const std::filesystem::path&, std::string_view,
                                       std::string_view, std::string_view) {
  return fail("Stage prompts are not available yet");
}

}  // namespace korvane::stage_prompt
