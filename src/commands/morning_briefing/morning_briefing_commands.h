// The command get_morning_briefing: the briefing of the open project since the
// builder's time, gathered on a shell worker since it waits on git.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_morning_briefing_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                       platform::InvokeReply& reply);

}  // namespace korvane::commands
