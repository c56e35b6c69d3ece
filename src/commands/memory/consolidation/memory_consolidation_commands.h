// The front end's consolidation commands: get_consolidation_failures,
// dismiss_consolidation_failure, and, on a shell worker because they start an
// agent, retry_consolidation_failure and run_consolidation.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_memory_consolidation_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                           platform::InvokeReply& reply);

}  // namespace korvane::commands
