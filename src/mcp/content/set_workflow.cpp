// korvane_set_workflow: the scope agent's classification of how much process a
// task needs, checked here and recorded by the stage pipeline.
#include <array>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/content/content_tools.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_pipeline/stages/workflow_choice.h"
#include "store/state/state.h"
#include "store/task_store/task_folder.h"

namespace korvane::mcp {
namespace {

// Takes a workflow classification from a tool call, checks the tier, template and stages against
// fixed word lists and the task store's stage order, and hands them to stages::classify_workflow
// to be recorded. The arguments are checked before the app state is looked up and the task folder
// resolved, so a malformed call is refused before the task is reached. Once the classification is
// recorded, the frontend gets an event with a suggested next stage and the agent gets a one-line
// answer.
constexpr std::array<std::string_view, 3> kTiers = {"trivial", "standard", "full"};
constexpr std::array<std::string_view, 6> kTemplates = {"config-change", "bug-fix",      "backend-feature",
                                                        "refactor",      "full-feature", "ui-polish"};

// The comparison is exact and case-sensitive: "full" is a tier, "Full" is refused. N is deduced,
// so lists of different lengths share this one check.
template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& words, std::string_view value) {
  for (const auto word : words)
    if (word == value) return true;
  return false;
}

template <typename Words>
std::string joined(const Words& words, std::string_view separator) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

ToolOutcome set_workflow(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string tier = KORVANE_TRY(required_string_arg(arguments, "tier"));
  const std::string template_name = KORVANE_TRY(required_string_arg(arguments, "template"));
  const std::string rationale = KORVANE_TRY(required_string_arg(arguments, "rationale"));
  // Read as raw JSON because it must be an array; an absent value and one of another type get the
  // same refusal.
  const nlohmann::json* given = find_argument(arguments, "stages");
  if (!given || !given->is_array()) return fail("Missing required argument: stages");
  if (!is_one_of(kTiers, tier)) return fail("Invalid tier: '" + tier + "'. Must be one of: " + joined(kTiers, ", "));
  if (!is_one_of(kTemplates, template_name))
    return fail("Invalid template: '" + template_name + "'. Must be one of: " + joined(kTemplates, ", "));
  // Elements that are not strings are dropped, not refused: ["scope", 3] goes on as ["scope"],
  // while [3] ends up empty and fails the next check.
  std::vector<std::string> stages;
  for (const auto& element : *given)
    if (element.is_string()) stages.push_back(element.get<std::string>());
  if (stages.empty()) return fail("stages array must not be empty");
  for (const auto& stage : stages)
    if (task_store::stage_index(stage) < 0)
      return fail("Invalid stage: '" + stage + "'. Must be one of: " + joined(task_store::kStageOrder, ", "));

  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(stages::classify_workflow(
      folder, {.tier = tier, .template_name = template_name, .stages = stages, .rationale = rationale}));

  // The first given stage other than scope is suggested: ["scope", "design", "release"] gives
  // "design". With nothing but scope in the list, the suggestion stays "scope".
  std::string next = "scope";
  for (const auto& stage : stages)
    if (stage != "scope") {
      next = stage;
      break;
    }
  emit_to_frontend(app, "mcp:workflow-classified",
                   {{"taskId", task_id},
                    {"tier", tier},
                    {"template", template_name},
                    {"rationale", rationale},
                    {"stages", stages},
                    {"suggestedNextStage", next}});
  return tool_text_result("Workflow classified: " + tier + " (" + template_name +
                          ") — stages: " + joined(stages, " → "));
}

}  // namespace

void add_workflow_tool(ToolTable& table) { table["korvane_set_workflow"].handler = set_workflow; }

}  // namespace korvane::mcp
