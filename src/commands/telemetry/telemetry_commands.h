// The analytics preference and event commands (telemetry_*) and
// report_frontend_error, which hands a front-end error to the crash reporter.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_telemetry_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                platform::InvokeReply& reply);

}  // namespace korvane::commands
