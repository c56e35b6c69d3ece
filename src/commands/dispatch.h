// The front end's command surface: finds a command by name and answers it.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Takes a call it knows and answers it through `reply`; gives false for any
// other name, leaving the rejection to the shell.
bool dispatch_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                      platform::InvokeReply& reply);

}  // namespace korvane::commands
