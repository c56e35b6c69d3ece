// The front end's seven backlog commands over the open project's backlog folder.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_backlog_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply);

}  // namespace korvane::commands
