// korvane_submit_review: the reviewer's one structured submission. Every check
// comes before the first write, so a refused submission leaves both files as
// they were; the review section and the stored payload are replaced whole.
#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/content/content_tools.h"
#include "mcp/content/review_document.h"
#include "mcp/content/review_submission.h"
#include "mcp/content/stage_section_writer.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "pipeline/validators/review_report_rules.h"
#include "pipeline/validators/rule_violation.h"

namespace korvane::mcp {
namespace {

ToolOutcome submit_review(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const std::int64_t revision = KORVANE_TRY(required_integer_arg(arguments, "revision"));
  records::ReviewPayload review = read_review_entries(arguments);
  review.verdict = KORVANE_TRY(required_string_arg(arguments, "verdict"));
  review.summary = KORVANE_TRY(required_string_arg(arguments, "summary"));
  review.revision = revision;
  KORVANE_TRY(check_change_annotations(review.change_annotations));
  if (const auto violations = validators::validate_review_report(review); !violations.empty())
    return fail(validators::format_taskmd_violations(violations));

  const std::string document =
      finalize_review_document(review, review.files_reviewed_count, review.phases_reviewed_count, review.decisions);
  const std::string change_summary = review_change_summary(review.verdict, review.summary);
  // The section and the payload are one change of the task: one hold of its files' lock.
  {
    const auto held = KORVANE_TRY(task_store::lock_task_files(folder));
    KORVANE_TRY(write_stage_section(folder, "review", document, change_summary, revision));
    KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
      task.review_payload = review;
      return {};
    }));
  }
  emit_to_frontend(app, "mcp:stage-content-updated",
                   {{"taskId", task_id},
                    {"stage", "review"},
                    {"content", document},
                    {"changeSummary", change_summary},
                    {"revision", revision}});
  return tool_text_result("Review submitted (revision " + std::to_string(revision) + "): " + change_summary);
}

}  // namespace

void add_review_submission_tool(ToolTable& table) { table["korvane_submit_review"].handler = submit_review; }

}  // namespace korvane::mcp
