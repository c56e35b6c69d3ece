// The front end's eight file browsing commands over the open project; they only
// read, emit no events and keep no state.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_project_files_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                    platform::InvokeReply& reply);

}  // namespace korvane::commands
