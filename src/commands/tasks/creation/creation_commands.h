// The front end's task-creation commands: create_task, import_external,
// create_followup_task, link_issue, unlink_issue and save_story_brief.
#pragma once

#include "platform/shell.h"

namespace korvane::creation {

// Answers a call of one of these commands through `reply` (a task as TaskDetail JSON, or
// null for save_story_brief; an error text otherwise); false for any other name.
bool dispatch_creation_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply);

}  // namespace korvane::creation
