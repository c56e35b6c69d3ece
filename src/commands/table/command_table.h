// Every command of the front end: the shell's own and each area's, tried in turn.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers a command any area knows; false (unanswered) for an unknown name.
bool dispatch_any_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                          platform::InvokeReply& reply);

}  // namespace korvane::commands
