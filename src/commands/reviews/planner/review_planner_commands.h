// start_review_planner: launches the planner agent for the builder's request
// and answers {"sessionId": …, "planId": …}; the plan itself comes later as an event.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_review_planner_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply);

}  // namespace korvane::commands
