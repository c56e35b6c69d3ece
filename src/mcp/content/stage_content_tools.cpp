// korvane_update_stage_content and korvane_update_scope: every stage document
// an agent writes goes through the section writer or the scope writer.
#include "mcp/content/content_tools.h"

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/content/stage_section_writer.h"
#include "mcp/content/total_phases_arg.h"
#include "mcp/tools/agent_terminals.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_pipeline/stages/scope_write.h"
#include "store/state/state.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"

namespace korvane::mcp {
namespace {

// Reads the arguments of the two stage-writing tools, resolves the task's folder and passes the
// text to the matching writer. update_stage_content sends a scope to write_scope and the other
// stages it accepts to write_stage_section, while update_scope goes straight to write_scope, so a
// scope is written the same way through either tool. On both routes the frontend event follows the
// write, so a refused write announces nothing. stage_list only spells out the stage names for a
// refusal.
std::string stage_list() {
  std::string names;
  for (const auto stage : task_store::kStageOrder) names += (names.empty() ? "" : ", ") + std::string(stage);
  return names;
}

// Collects the arguments that both handlers need; update_stage_content fills it for stages other
// than scope as well. The phase count is passed beside it because only a scope has one.
struct ScopeWrite {
  std::string task_id, content, change_summary;
  std::int64_t revision = 0;
};

// The shared tail of both scope routes: write, analytics, live preview, answer.
ToolOutcome write_scope(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& folder,
                        const ScopeWrite& write, std::uint32_t total_phases) {
  const auto agent = calling_session_agent(state, write.task_id);
  // Without a calling agent session for this task, the write is recorded as the user's.
  const records::LoopBackActor actor =
      agent ? records::LoopBackActor{records::LoopBackAgent{agent->role, agent->session_id}} : records::LoopBackUser{};
  const auto amended = stages::write_scope(folder,
                                           {.content = write.content,
                                            .change_summary = write.change_summary,
                                            .revision = write.revision,
                                            .total_phases = total_phases},
                                           actor);
  if (!amended) return fail(amended.error());
  // There are two layers here: the outer result failed or not, checked above, and the inner
  // optional holds a stage only when the scope was amended after the task had moved past it. An
  // ordinary scope write leaves it empty and sends no telemetry.
  if (*amended)
    telemetry::track(state, "scope.amended_mid_stage",
                     {{"task_id", write.task_id},
                      {"stage_at_amendment", **amended},
                      {"actor_kind", agent ? "agent" : "user"},
                      {"revision", write.revision}});
  emit_to_frontend(app, "mcp:scope-updated",
                   {{"taskId", write.task_id},
                    {"content", write.content},
                    {"changeSummary", write.change_summary},
                    {"revision", write.revision}});
  return tool_text_result("Scope updated (revision " + std::to_string(write.revision) + "): " + write.change_summary);
}

ToolOutcome update_stage_content(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  ScopeWrite write;
  write.task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string stage = KORVANE_TRY(required_string_arg(arguments, "stage"));
  write.content = KORVANE_TRY(required_string_arg(arguments, "content"));
  write.change_summary = KORVANE_TRY(required_string_arg(arguments, "change_summary"));
  write.revision = KORVANE_TRY(required_integer_arg(arguments, "revision"));
  // Checked before the app state and the folder are looked up, so a misspelt stage is answered
  // with the list of valid names whatever the task id is.
  if (task_store::stage_index(stage) < 0)
    return fail("Invalid stage: '" + stage + "'. Must be one of: " + stage_list());
  // "review" is a known stage and passes the check above, so it needs its own refusal. Its section
  // is rendered from a typed payload, which free text given here would bypass.
  if (stage == "review")
    return fail(
        "korvane_update_stage_content no longer accepts stage='review'. Use korvane_submit_review to submit a "
        "structured review payload — the tool validates the typed shape and renders the canonical markdown for "
        "the intel pane.");
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, write.task_id));

  // total_phases is asked for only on this branch, so a design or release write may leave it out.
  // It is parsed before write_scope runs, so a bad count is refused with nothing written.
  if (stage == "scope") {
    const std::uint32_t total_phases = KORVANE_TRY(parse_total_phases_arg(arguments));
    return write_scope(app, *state, folder, write, total_phases);
  }
  // The returned timestamp is not needed here; KORVANE_TRY matters for the failure, which ends the
  // call before the event below is sent.
  KORVANE_TRY(write_stage_section(folder, stage, write.content, write.change_summary, write.revision));
  emit_to_frontend(app, "mcp:stage-content-updated",
                   {{"taskId", write.task_id},
                    {"stage", stage},
                    {"content", write.content},
                    {"changeSummary", write.change_summary},
                    {"revision", write.revision}});
  return tool_text_result("Stage '" + stage + "' content updated (revision " + std::to_string(write.revision) +
                          "): " + write.change_summary);
}

ToolOutcome update_scope(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  ScopeWrite write;
  write.task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  write.content = KORVANE_TRY(required_string_arg(arguments, "content"));
  write.change_summary = KORVANE_TRY(required_string_arg(arguments, "change_summary"));
  write.revision = KORVANE_TRY(required_integer_arg(arguments, "revision"));
  // The same parser as on the scope branch of update_stage_content, so both tools refuse a missing
  // or negative count with the same words.
  const std::uint32_t total_phases = KORVANE_TRY(parse_total_phases_arg(arguments));
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, write.task_id));
  return write_scope(app, *state, folder, write, total_phases);
}

}  // namespace

void add_stage_content_tools(ToolTable& table) {
  table["korvane_update_stage_content"].handler = update_stage_content;
  table["korvane_update_scope"].handler = update_scope;
}

}  // namespace korvane::mcp
