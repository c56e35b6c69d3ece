// The front end's answers to what agents wait on: mcp_respond_approval,
// mcp_respond_proposal and report_mermaid_validation. Each hands the builder's
// answer to the waiting tool call by its request id.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers the three commands through `reply`; false for any other name.
bool dispatch_answer_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                             platform::InvokeReply& reply);

}  // namespace korvane::commands
