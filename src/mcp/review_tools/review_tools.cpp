// The review tools' rows of the dispatcher's table.
#include "mcp/review_tools/review_tools.h"

namespace korvane::mcp {

void add_review_tools(ToolTable& table) {
  table["korvane_report_finding"].handler = report_finding;
  // It needs the caller's lens, which only a call that carries its caller has;
  // it answers at once all the same.
  table["korvane_report_validation_outcome"].waiting = [](WaitingToolCall call, ToolDone done) {
    done(report_validation_outcome(call.app, call.arguments, call.caller.access));
  };
  table["korvane_complete_review_run"].handler = complete_review_run;
  table["korvane_submit_review_report"].handler = submit_review_report;
  table["korvane_submit_review_plan"].handler = submit_review_plan;
  table["korvane_submit_taxonomy"].handler = submit_taxonomy;
}

}  // namespace korvane::mcp
