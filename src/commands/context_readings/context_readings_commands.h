// list_context_readings: every agent session's latest context-window reading.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_context_readings_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                       platform::InvokeReply& reply);

}  // namespace korvane::commands
