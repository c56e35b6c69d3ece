// start_watcher and stop_watcher: the open project's file watcher (and, on
// start, the context-gauge watcher) on the front end's request.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_watcher_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply);

}  // namespace korvane::commands
