// The front-end commands that take a task out of the work or bring it back:
// cancel, delete, revert to backlog, complete, merged pull request, reopen.
#pragma once

#include "platform/shell.h"

namespace korvane::commands::tasks {

// Answers the call when it is one of this area's commands; false otherwise.
bool dispatch_closing_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply);

}  // namespace korvane::commands::tasks
