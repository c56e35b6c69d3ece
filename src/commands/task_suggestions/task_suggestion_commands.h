// suggest_starter_tasks: starts the agent that proposes a project's first tasks.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_task_suggestion_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                      platform::InvokeReply& reply);

}  // namespace korvane::commands
