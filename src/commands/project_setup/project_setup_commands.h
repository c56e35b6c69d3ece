// The commands of project set-up and the three extraction runs: starting set-up
// or one run again from the settings, and each run's status (repaired when its
// agent's session is gone). All answer from a shell worker: a start waits on
// the sign-in check and the agent's spawn, a status may hash the project.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_project_setup_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                    platform::InvokeReply& reply);

}  // namespace korvane::commands
