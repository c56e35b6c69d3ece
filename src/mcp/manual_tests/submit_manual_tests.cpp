// korvane_submit_manual_tests: the checklist recorded by the stage pipeline for
// the phase stored in state.json, then sent to the implementation view.
#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/manual_tests/manual_tests.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_pipeline/handoff/manual_test_list.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

// Takes a submitted checklist through argument checks, recording and display, in that order. The
// first failure ends the call with its error, so the front end hears only of a list that was
// recorded. The phase number comes from the recorder, not from the caller, and goes into both the
// event and the answer.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Each item reduced to its description; the first item without one names its index.
Result<nlohmann::json> checklist_items(const nlohmann::json& arguments) {
  const nlohmann::json* items = find_argument(arguments, "items");
  if (!items || !items->is_array()) return fail("Missing required argument: items (must be a non-empty array)");
  if (items->empty()) return fail("items array must contain at least 1 item");
  nlohmann::json kept = nlohmann::json::array();
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto description = optional_string_arg((*items)[i], "description");
    if (!description) return fail("items[" + std::to_string(i) + "] missing required field: description");
    // Only the description is carried over, so other keys of an item reach neither the record nor
    // the event.
    kept.push_back({{"description", std::move(*description)}});
  }
  return kept;
}

}  // namespace

std::string phase_title_without_heading(std::string_view title) {
  if (!title.starts_with("Phase")) return std::string(title);
  std::size_t at = 5;
  const std::size_t blanks = at;
  while (at < title.size() && is_blank(title[at])) ++at;
  // At least one blank must follow the word: "Phases: x" and "Phase2: x" are kept whole.
  if (at == blanks) return std::string(title);
  const std::size_t digits = at;
  while (at < title.size() && is_digit(title[at])) ++at;
  // The end test must come before the index, since "Phase 2" runs out after its digits. For "Phase
  // 2: Login" the colon is at 7, the blank at 8 is skipped and "Login" remains; "Phase 2:" leaves
  // an empty title.
  if (at == digits || at == title.size() || title[at] != ':') return std::string(title);
  ++at;
  while (at < title.size() && is_blank(title[at])) ++at;
  return std::string(title.substr(at));
}

void add_manual_tests_tool(ToolTable& table) { table["korvane_submit_manual_tests"].handler = submit_manual_tests; }

ToolOutcome submit_manual_tests(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  auto task_id = required_string_arg(arguments, "task_id");
  if (!task_id) return fail(task_id.error());
  auto items = checklist_items(arguments);
  if (!items) return fail(items.error());
  // The title is optional: a missing one becomes an empty string and is recorded that way.
  const std::string phase_title =
      phase_title_without_heading(optional_string_arg(arguments, "phase_title").value_or(""));

  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  auto folder = resolve_task_dir(*state, *task_id);
  if (!folder) return fail(folder.error());
  auto recorded = stage_pipeline::record_manual_tests(*folder, phase_title, *items);
  if (!recorded) return fail(recorded.error());
  const std::uint32_t phase = *recorded;

  // Counted before the items are moved into the event below, because the answer still needs the
  // number afterwards.
  const std::size_t count = items->size();
  emit_to_frontend(app, "mcp:manual-tests",
                   {{"taskId", *task_id}, {"phase", phase}, {"phaseTitle", phase_title}, {"items", std::move(*items)}});
  return tool_text_result("Manual test list submitted: " + std::to_string(count) + " item" + (count == 1 ? "" : "s") +
                          " for phase " + std::to_string(phase));
}

}  // namespace korvane::mcp
