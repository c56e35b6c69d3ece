// The stage prompt: the agent instructions and the first user message.
#include "pipeline/stage_prompt/stage_prompt.h"

#include "agents/docs/builtin_agent_documents.h"
#include "records/task_id/task_id.h"
#include "pipeline/stage_prompt/agent_roles.h"
#include "pipeline/stage_prompt/prompt_blocks.h"
#include "pipeline/stage_prompt/prompt_branches.h"
#include "pipeline/stage_prompt/prompt_texts.h"
#include "pipeline/stage_prompt/task_text.h"
#include "pipeline/stage_prompt/worktree_status.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_prompt {

// Assembles the agent instructions and the first message for one stage. The id is checked first,
// then the state snapshot yields an optional worktree status, the stage name picks a role and its
// built-in document, and a single request carries everything to the body builder. Scope and
// architecture have fixed roles and builders of their own that can fail; other stages go through
// the agent map and the general builder.
std::vector<std::string> common_tail(const PromptRequest& request) {
  return {first_action_on_resume_section(request.mode), texts::tools_section(),
          texts::file_access_section(request.task_id), texts::memory_section()};
}

Result<StagePrompt> build_stage_prompt(const std::filesystem::path& repo_root, std::string_view task_id,
                                       std::string_view stage, std::string_view launch_mode) {
  // The id becomes a folder name in the path below, so it has to pass before that path is built.
  KORVANE_TRY(validate_task_id(task_id));
  const auto snapshot = task_store::read_state_json(task_folder_of(repo_root, task_id));
  std::optional<std::string> worktree_status;
  // A snapshot that cannot be read is no error here: the prompt is still built, just without a
  // worktree status.
  if (snapshot) {
    worktree_status = step0_note(*snapshot, stage);
    // Asked only when there is no Step 0 note, so a prompt carries at most one of the two.
    if (!worktree_status) worktree_status = worktree_sync_section(*snapshot, stage);
  }

  std::string_view role;
  if (stage == "scope")
    role = "product-manager";
  else if (stage == "architecture")
    role = "architect";
  else if (auto mapped = agent_for_stage(stage))
    role = *mapped;
  else
    return fail("No agent mapping for stage: " + std::string(stage));
  const auto document = agent_docs::builtin_agent_document(role);
  if (!document) return fail(agent_docs::missing_agent_document_message(role));

  const PromptRequest request{repo_root, task_id, stage, launch_mode, worktree_status};
  std::string body;
  if (stage == "scope")
    body = KORVANE_TRY(scope_prompt_body(request));
  else if (stage == "architecture")
    body = KORVANE_TRY(architecture_prompt_body(request));
  else
    body = general_prompt_body(request);
  return StagePrompt{"## Agent Instructions\n" + std::string(*document), std::move(body)};
}

}  // namespace korvane::stage_prompt
