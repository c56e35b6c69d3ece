// check_claude_authenticated, open_claude_login_in_terminal,
// install_claude_code and update_claude_code.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_agent_cli_setup_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                      platform::InvokeReply& reply);

}  // namespace korvane::commands
