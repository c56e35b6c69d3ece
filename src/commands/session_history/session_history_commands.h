// The agent sessions the ledger recorded for an owner: list_task_claude_sessions
// and get_latest_claude_session.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_session_history_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                      platform::InvokeReply& reply);

}  // namespace korvane::commands
