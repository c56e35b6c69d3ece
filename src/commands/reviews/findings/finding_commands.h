// The review screens' commands on findings and coverage: list_findings,
// dismiss_finding, mark_finding_wont_fix, transition_finding,
// get_coverage_cells and list_recent_release_tags.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers a call of one of the six commands; false for any other name.
bool dispatch_review_finding_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply);

}  // namespace korvane::commands
