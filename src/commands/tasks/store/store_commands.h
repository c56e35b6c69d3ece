// The task store's read commands for the front end: read_task and list_tasks.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers read_task ({"id"}) and list_tasks (no arguments); false for other names.
bool dispatch_store_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                            platform::InvokeReply& reply);

}  // namespace korvane::commands
