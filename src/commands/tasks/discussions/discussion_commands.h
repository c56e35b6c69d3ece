// The front end's discussion and scope-question commands.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// add_discussion, list_discussions, resolve_discussion, list_scope_questions,
// answer_scope_question, revert_scope_question; false for any other name.
bool dispatch_discussion_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                 platform::InvokeReply& reply);

}  // namespace korvane::commands
